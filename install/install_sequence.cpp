#include "install/install_sequence.h"

#include "state/install_state.h"
#include "download/download_retry.h"
#include "download/download_task.h"
#include "install/progress_display.h"
#include "install/path_utils.h"
#include "install/phase_trace.h"
#include "install/running_program.h"
#include "install/zip_component.h"
#include "manifest/server_paths.h"
#include "runtime/app_runtime.h"
#include "runtime/codepage.h"
#include "runtime/dialogs.h"
#include "runtime/file_commands.h"
#include "runtime/file_in_use.h"
#include "runtime/ini_file.h"
#include "runtime/shell_folders.h"
#include "runtime/shortcut.h"
#include "ui/main_window.h"

namespace install {

using runtime::gbk;
using download::DownloadProgressCallback;
using download::DownloadResult;
using download::DownloadTask;
using download::downloadWithRetries;
using download::fetchWholeWithRetries;

const char* const kMarkerIniPath = "C:\\LanJing.ini";

namespace {

// The tree below D, parents first; each is created one level at a time.
const char* const kTree[] = {
    "", "\\Data", "\\Config", "\\resource", "\\resource\\Mountcache",
    "\\Data\\image", "\\Data\\image\\head", "\\Data\\image\\uncentered",
};

class Install {
 public:
  Install(InstallEntry entry, const Text* dirField) : entry_(entry), dir_(*dirField) {}

  std::vector<Text> run() {
    PhaseTrace trace("install");
    if (programIsRunning()) return {programName()};
    enter();
    fetchFiles();
    writeMarkers();
    unpack();
    finish();
    return failed_;
  }

 private:
  Text d(const char* suffix) const { return dir_ + gbk(suffix); }
  static Text serverUrl(const char* path) { return manifest::serverUrl(installState().serverHost, path); }
  static Text productName() { return ui::labelText(Ctl::标签_软件名); }
  static Text programName() { return productName() + ".exe"; }
  Text programPath() const { return dir_ + "\\" + programName(); }

  static void addOnce(std::vector<Text>& list, const Text& name) {
    for (const Text& n : list)
      if (n == name) return;
    list.push_back(name);
  }

  void fail(const Text& name) { addOnce(failed_, name); }

  // Runs one step. A step that failed because a file stayed held by another
  // program names that file; any other failure names what the step was for.
  template <typename Step>
  bool step(const Text& name, Step run) {
    PhaseTrace trace(name);
    runtime::HeldFileWatch watch;
    if (run()) return true;
    if (!watch.anyHeld()) {
      fail(name);
      return false;
    }
    for (const Text& held : watch.heldNames()) {
      addOnce(held_, held);
      fail(held);
    }
    return false;
  }

  // A running product holds its program and its libraries: the user is
  // asked to close it before anything is downloaded.
  bool programIsRunning() const {
    if (!isProgramRunning(programPath())) return false;
    runtime::showMessageBox(ui::mainWindowHandle(),
                            gbk("请先关闭正在运行的") + productName() + gbk("，然后重试"), gbk("提示"),
                            runtime::kMbOk);
    return true;
  }

  void createTree() {
    for (const char* sub : kTree) runtime::createOneDirectory(d(sub));
  }

  void showInstallingPage() {
    ui::setCurrentPage(kPageInstalling);
    ui::setLabelText(Ctl::标签_提示文本, gbk("正在安装中，请耐心等待..."));
    ui::setDisabled(Ctl::图片按钮_退出, true);
  }

  // The quick install shows the installing page before it creates anything;
  // the custom install lays out the tree while its page is still shown.
  void enter() {
    runtime::processEvents();
    if (entry_ == InstallEntry::Quick) {
      showInstallingPage();
      runtime::processEvents();
      createTree();
    } else {
      createTree();
      showInstallingPage();
    }
  }

  // The file is written beside its target and moved into place only when
  // the download completed, so a failed or cut download never takes the
  // place of the file that was there.
  static bool downloadInPlace(const Text& url, const Text& target, DownloadProgressCallback progress) {
    const Text temp = runtime::createTemporaryBeside(target);
    if (temp.empty()) return false;
    Text message;
    const DownloadResult result =
        downloadWithRetries(*installState().downloadTask, url, temp, progress, message);
    const bool ok = result == DownloadResult::Completed && runtime::replaceFile(temp, target);
    if (!ok) runtime::deleteOneFile(temp);
    return ok;
  }

  // An error page, an empty answer or a body cut short must never replace a
  // library that works: only a whole, successful, non-empty body is written,
  // and through a temporary file, so the old file stays on every failure.
  bool fetchLibrary(const char* urlPath, const char* target) const {
    Bytes body;
    return fetchWholeWithRetries(serverUrl(urlPath), body) && runtime::writeWholeFile(d(target), body);
  }

  void fetchFiles() {
    headArchiveReady_ = step(gbk("头像.zip"), [&] {
      return downloadInPlace(serverUrl(manifest::kHeadArchivePath), d("\\Data\\image\\head\\头像.zip"),
                             onDownloadProgress1);
    });
    runtime::processEvents();
    step("libcurl.dll", [&] { return fetchLibrary(manifest::kCurlLibraryPath, "\\libcurl.dll"); });
    step("HPSocket4C.dll",
         [&] { return fetchLibrary(manifest::kSocketLibraryPath, "\\HPSocket4C.dll"); });
    beautyArchiveReady_ = step(gbk("美化.zip"), [&] {
      return downloadInPlace(serverUrl(manifest::kBeautyArchivePath), d("\\Data\\image\\美化.zip"),
                             onDownloadProgress2);
    });
    programReady_ = step(programName(), [&] {
      return downloadInPlace(installState().mainProgramUrl, programPath(), onDownloadProgress3);
    });
  }

  void writeMarkers() {
    step(kMarkerIniPath, [&] {
      return runtime::iniWrite(
          kMarkerIniPath, "prompt", "prompt",
          gbk("这是") + installState().brandName + gbk("助手生成的一个配置文件，请勿删除"));
    });
    step(kMarkerIniPath, [&] { return runtime::iniWrite(kMarkerIniPath, "BASE", "path", dir_); });
    // The shortcut is made only for a whole program in place; after a failed
    // re-install the old shortcut still points at the old, whole program.
    if (programReady_) {
      step(productName() + ".lnk", [&] {
        return runtime::createShortcut(
            runtime::specialFolderPath(runtime::kCsidlDesktopDirectory) + productName(), programPath());
      });
    }
    installState().installedProgramPath = programPath();
  }

  bool unpackArchive(const char* archive, const char* target) const {
    return unpackWithZipComponent(d(archive), d(target));
  }

  void unpack() {
    ui::setLabelText(Ctl::标签_提示文本, gbk("正在解压所需数据..."));
    if (headArchiveReady_) {
      step(gbk("头像.zip"), [&] { return unpackArchive("\\Data\\image\\head\\头像.zip", "\\Data\\image\\head\\"); });
    }
    ui::setLabelText(Ctl::标签_提示文本, gbk("即将完成安装，请稍等..."));
    // The resources of an earlier install are emptied (creating nothing new)
    // only when the archive that replaces them has arrived.
    if (beautyArchiveReady_) {
      const Text resource = d("\\Data\\image\\resource");
      if (isDirectory(resource)) step("resource", [&] { return refreshDirectory(resource); });
      step(gbk("美化.zip"), [&] { return unpackArchive("\\Data\\image\\美化.zip", "\\Data\\image\\"); });
    }
    // Only the archives this install brought are removed.
    if (headArchiveReady_) runtime::deleteOneFile(d("\\Data\\image\\head\\头像.zip"));
    if (beautyArchiveReady_) runtime::deleteOneFile(d("\\Data\\image\\美化.zip"));
  }

  // Files that stayed held are named with the reason; anything else missing
  // is what a broken connection leaves behind.
  Text failureMessage() const {
    Text names;
    for (const Text& f : failed_) {
      bool held = false;
      for (const Text& h : held_) held = held || h == f;
      if (!held) names += (names.empty() ? "" : ", ") + f;
    }
    Text message = names.empty() ? Text() : gbk("安装未完成，请检查网络连接后重试") + "\n" + names;
    for (const Text& h : held_) message += (message.empty() ? "" : "\n") + gbk("文件被占用：") + h;
    return message;
  }

  // The finished page and its run button appear only after a complete
  // install; otherwise the user learns what is missing and can try again.
  void finish() {
    if (failed_.empty()) {
      ui::setCurrentPage(kPageFinished);
      ui::setDisabled(Ctl::图片按钮_退出, false);
      return;
    }
    runtime::showMessageBox(ui::mainWindowHandle(), failureMessage(), gbk("提示"), runtime::kMbOk);
    ui::setCurrentPage(entry_ == InstallEntry::Quick ? kPageQuickInstall : kPageCustomInstall);
    ui::setDisabled(Ctl::图片按钮_退出, false);
    ui::setProgressPosition(0);
    ui::setLabelText(Ctl::标签_进度, "0%");
  }

  const InstallEntry entry_;
  const Text& dir_;  // the field itself: read afresh at every step
  std::vector<Text> failed_;
  std::vector<Text> held_;  // the failed files that another program held
  bool headArchiveReady_ = false;
  bool beautyArchiveReady_ = false;
  bool programReady_ = false;
};

}  // namespace

std::vector<Text> runInstallSequence(InstallEntry entry, const Text* dirField) {
  return Install(entry, dirField).run();
}

void onQuickInstallClicked() { runInstallSequence(InstallEntry::Quick, &installState().defaultDir); }

void onCustomInstallClicked() { runInstallSequence(InstallEntry::Custom, &installState().customDir); }

}  // namespace install
