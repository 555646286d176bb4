#include "install/install_sequence.h"

#include <optional>
#include <utility>

#include "state/install_state.h"
#include "download/download_retry.h"
#include "download/download_task.h"
#include "install/install_paths.h"
#include "install/progress_display.h"
#include "install/path_utils.h"
#include "install/phase_trace.h"
#include "install/running_program.h"
#include "install/signed_list.h"
#include "install/zip_component.h"
#include "manifest/server_paths.h"
#include "manifest/trust_key.h"
#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "runtime/fs/file_commands.h"
#include "runtime/fs/file_in_use.h"
#include "runtime/fs/ini_file.h"
#include "runtime/shell/shell_folders.h"
#include "runtime/shell/shortcut.h"
#include "ui/main_window.h"

namespace install {

using runtime::gbk;
using download::DownloadProgressCallback;
using download::DownloadResult;
using download::TryEnd;
using download::TryOutcome;
using runtime::crypto::FileCheck;

const char* const kMarkerIniPath = "C:\\LanJing.ini";

std::vector<Text> failedNames(const std::vector<StepFailure>& failures) {
  std::vector<Text> names;
  for (const StepFailure& f : failures) {
    bool seen = false;
    for (const Text& n : names) seen = seen || n == f.name;
    if (!seen) names.push_back(f.name);
  }
  return names;
}

namespace {

// How one step ended: done, or the kind of fault that stopped it.
struct StepOutcome {
  bool done;
  FailureKind kind;
  int httpStatus;
};

constexpr StepOutcome kDone = {true, FailureKind::LocalDisk, 0};

StepOutcome failedWith(FailureKind kind, int httpStatus = 0) { return {false, kind, httpStatus}; }

StepOutcome doneOr(bool done, FailureKind kind) { return done ? kDone : failedWith(kind); }

// The fault of a transfer that did not complete, from its last try.
StepOutcome transferFault(DownloadResult result, int status) {
  switch (result) {
    case DownloadResult::Completed: return kDone;
    case DownloadResult::NetworkError: return failedWith(FailureKind::Network);
    case DownloadResult::UrlOpenError:
      return status == 0 ? failedWith(FailureKind::Network) : failedWith(FailureKind::HttpStatus, status);
    case DownloadResult::ReadError:
    case DownloadResult::Paused: return failedWith(FailureKind::CutBody);
    case DownloadResult::LocalFileError:
    case DownloadResult::LocalWriteError: return failedWith(FailureKind::LocalDisk);
    case DownloadResult::Unverified: return failedWith(FailureKind::Unverified);
    case DownloadResult::EmptyAnswer: return failedWith(FailureKind::EmptyBody);
  }
  return failedWith(FailureKind::CutBody);
}

// The fault of a whole-file read that brought nothing to write, from its
// last try.
StepOutcome wholeReadFault(const TryOutcome& last) {
  switch (last.end) {
    case TryEnd::Whole: return failedWith(FailureKind::EmptyBody);
    case TryEnd::Answered: return failedWith(FailureKind::HttpStatus, last.status);
    case TryEnd::BodyBroke: return failedWith(FailureKind::CutBody);
    case TryEnd::NoAnswer:
    case TryEnd::Stopped: return failedWith(FailureKind::Network);
    case TryEnd::Unverified: return failedWith(FailureKind::Unverified);
  }
  return failedWith(FailureKind::Network);
}

class Install {
 public:
  Install(InstallEntry entry, const Text* dirField) : entry_(entry), dir_(*dirField) {}

  std::vector<StepFailure> run() {
    PhaseTrace trace("install");
    // A running product holds its program and its libraries: the user is
    // asked to close it before anything is downloaded, and nothing changes.
    if (isProgramRunning(programPath())) {
      failures_.push_back({InstallStep::RunningProgramCheck, FailureKind::ProgramRunning, programName()});
      tellUser();
      return failures_;
    }
    if (!enter()) {
      finish();
      return failures_;
    }
    fetchFiles();
    writeMarkers();
    unpack();
    finish();
    return failures_;
  }

 private:
  Text belowDir(const char* suffix) const { return dir_ + gbk(suffix); }
  Text archiveFile(const LocalArchive& archive) const { return belowDir(archive.file); }
  Text libraryFile(const char* name) const { return dir_ + "\\" + name; }
  static Text serverUrl(const char* path) { return manifest::serverUrl(installState().serverHost, path); }
  static Text productName() { return ui::labelText(ui::Ctl::标签_软件名); }
  static Text programName() { return productName() + ".exe"; }
  Text programPath() const { return dir_ + "\\" + programName(); }
  static Text programServerPath() {
    return manifest::serverPathOf(installState().serverHost, installState().mainProgramUrl);
  }

  // Runs one step. A step that failed because a file stayed held by another
  // program names that file; any other failure names what the step was for.
  template <typename Step>
  bool step(InstallStep which, const Text& name, Step run) {
    PhaseTrace trace(name);
    runtime::HeldFileWatch watch;
    const StepOutcome outcome = run();
    if (outcome.done) return true;
    if (!watch.anyHeld()) {
      failures_.push_back({which, outcome.kind, name, outcome.httpStatus});
      return false;
    }
    for (const Text& held : watch.heldNames()) failures_.push_back({which, FailureKind::HeldFile, held});
    return false;
  }

  // A step that works only on this machine's files: any failure is the disk's.
  template <typename Step>
  bool localStep(InstallStep which, const Text& name, Step run) {
    return step(which, name, [&] { return doneOr(run(), FailureKind::LocalDisk); });
  }

  void createTree() {
    for (const char* sub : kInstallTree) runtime::createOneDirectory(belowDir(sub));
  }

  void showInstallingPage() {
    ui::setCurrentPage(ui::kPageInstalling);
    ui::setLabelText(ui::Ctl::标签_提示文本, gbk("正在安装中，请耐心等待..."));
    ui::setDisabled(ui::Ctl::图片按钮_退出, true);
  }

  // The quick install shows the installing page before it creates anything;
  // the custom install lays out the tree while its page is still shown. A
  // keyed program shows the installing page first either way, and creates
  // the tree only once the signed list holds. False when it did not.
  bool enter() {
    runtime::processEvents();
    if (entry_ == InstallEntry::Custom && !manifest::trustKey()) {
      createTree();
      showInstallingPage();
      return true;
    }
    showInstallingPage();
    runtime::processEvents();
    if (!verifyList()) return false;
    createTree();
    return true;
  }

  // A program built with a key installs only what its vendor signed: the
  // list of the product's files is fetched and checked before anything is
  // downloaded or made. A program without a key asks for no list.
  bool verifyList() {
    const runtime::crypto::P256PublicKey* key = manifest::trustKey();
    if (!key) return true;
    const std::vector<Text> paths = {manifest::kHeadArchivePath, manifest::kCurlLibraryPath,
                                     manifest::kSocketLibraryPath, manifest::kBeautyArchivePath,
                                     programServerPath()};
    return step(InstallStep::DigestList, manifest::kDigestListPath, [&] {
      SignedListFetch fetched = fetchSignedList(installState().serverHost, *key, productName(), paths);
      if (!fetched.ok()) return failedWith(FailureKind::Unverified);
      digests_ = std::move(fetched.check.list);
      return kDone;
    });
  }

  // The check a fetched file must pass before it takes its place; none
  // without a key.
  std::optional<FileCheck> checkFor(const Text& serverPath) const {
    if (!digests_) return std::nullopt;
    return fileCheckFor(*digests_, serverPath);
  }
  static FileCheck* orNull(std::optional<FileCheck>& check) { return check ? &*check : nullptr; }

  // The file is written beside its target and moved into place only when
  // the download completed, so a failed or cut download never takes the
  // place of the file that was there.
  StepOutcome downloadInPlace(const Text& url, const Text& target, DownloadProgressCallback progress) const {
    const Text temp = runtime::createTemporaryBeside(target);
    if (temp.empty()) return failedWith(FailureKind::LocalDisk);
    download::DownloadTask& task = *download::programTask();
    Text message;
    std::optional<FileCheck> check = checkFor(manifest::serverPathOf(installState().serverHost, url));
    const DownloadResult result = download::downloadWithRetries(task, url, temp, progress, message, orNull(check));
    StepOutcome outcome = transferFault(result, task.lastHttpStatus);
    if (outcome.done) outcome = doneOr(runtime::replaceFile(temp, target), FailureKind::LocalDisk);
    if (!outcome.done) runtime::deleteOneFile(temp);
    return outcome;
  }

  // An error page, an empty answer or a body cut short must never replace a
  // library that works: only a whole, successful, non-empty body is written,
  // and through a temporary file, so the old file stays on every failure.
  StepOutcome fetchLibrary(const char* urlPath, const char* name) const {
    Bytes body;
    TryOutcome last;
    std::optional<FileCheck> check = checkFor(urlPath);
    if (!download::fetchWholeWithRetries(serverUrl(urlPath), body, &last, orNull(check)))
      return wholeReadFault(last);
    return doneOr(runtime::writeWholeFile(libraryFile(name), body), FailureKind::LocalDisk);
  }

  void fetchFiles() {
    // A server out of reach in an earlier try of the user's gets its full
    // tries again.
    download::resetNetworkOutage();
    headArchiveReady_ = step(InstallStep::HeadArchive, gbk(kHeadArchive.name), [&] {
      return downloadInPlace(serverUrl(manifest::kHeadArchivePath), archiveFile(kHeadArchive),
                             onDownloadProgress1);
    });
    runtime::processEvents();
    step(InstallStep::CurlLibrary, kCurlLibraryFile,
         [&] { return fetchLibrary(manifest::kCurlLibraryPath, kCurlLibraryFile); });
    step(InstallStep::SocketLibrary, kSocketLibraryFile,
         [&] { return fetchLibrary(manifest::kSocketLibraryPath, kSocketLibraryFile); });
    beautyArchiveReady_ = step(InstallStep::BeautyArchive, gbk(kBeautyArchive.name), [&] {
      return downloadInPlace(serverUrl(manifest::kBeautyArchivePath), archiveFile(kBeautyArchive),
                             onDownloadProgress2);
    });
    programReady_ = step(InstallStep::MainProgram, programName(), [&] {
      return downloadInPlace(installState().mainProgramUrl, programPath(), onDownloadProgress3);
    });
  }

  void writeMarkers() {
    const Text prompt = gbk("这是") + installState().brandName + gbk("助手生成的一个配置文件，请勿删除");
    localStep(InstallStep::MarkerPrompt, kMarkerIniPath,
              [&] { return runtime::iniWrite(kMarkerIniPath, "prompt", "prompt", prompt); });
    localStep(InstallStep::MarkerPath, kMarkerIniPath,
              [&] { return runtime::iniWrite(kMarkerIniPath, "BASE", "path", dir_); });
    // The shortcut is made only for a whole program in place; after a failed
    // re-install the old shortcut still points at the old, whole program.
    if (programReady_) {
      const Text link = runtime::specialFolderPath(runtime::kCsidlDesktopDirectory) + productName();
      localStep(InstallStep::Shortcut, productName() + ".lnk",
                [&] { return runtime::createShortcut(link, programPath()); });
    }
    installState().installedProgramPath = programPath();
  }

  // An archive that failed only on this side (a folder or file that could
  // not be made or written) is not the archive's fault.
  StepOutcome unpackArchive(const LocalArchive& archive) const {
    runtime::zip::UnzipReport report;
    if (unpackWithZipComponent(archiveFile(archive), belowDir(archive.unpackDir), &report)) return kDone;
    const bool here = report.archiveUnopened || report.failedHere > 0;
    return failedWith(here ? FailureKind::LocalDisk : FailureKind::RefusedArchive);
  }

  void unpack() {
    ui::setLabelText(ui::Ctl::标签_提示文本, gbk("正在解压所需数据..."));
    if (headArchiveReady_) {
      step(InstallStep::UnpackHead, gbk(kHeadArchive.name), [&] { return unpackArchive(kHeadArchive); });
    }
    ui::setLabelText(ui::Ctl::标签_提示文本, gbk("即将完成安装，请稍等..."));
    // The resources of an earlier install are emptied (creating nothing new)
    // only when the archive that replaces them has arrived.
    if (beautyArchiveReady_) {
      const Text resource = belowDir(kResourceDir);
      if (isDirectory(resource)) {
        localStep(InstallStep::RefreshResources, "resource", [&] { return refreshDirectory(resource); });
      }
      step(InstallStep::UnpackBeauty, gbk(kBeautyArchive.name),
           [&] { return unpackArchive(kBeautyArchive); });
    }
    // Only the archives this install brought are removed.
    if (headArchiveReady_) runtime::deleteOneFile(archiveFile(kHeadArchive));
    if (beautyArchiveReady_) runtime::deleteOneFile(archiveFile(kBeautyArchive));
  }

  // The one place that words what went wrong. A running product stops the
  // install before anything is done; files that stayed held are named with
  // the reason; anything else missing is what a broken connection leaves
  // behind.
  Text failureMessage() const {
    for (const StepFailure& f : failures_) {
      if (f.kind == FailureKind::ProgramRunning)
        return gbk("请先关闭正在运行的") + productName() + gbk("，然后重试");
      if (f.step == InstallStep::DigestList) return gbk("安装文件校验失败，请稍后重试");
    }
    std::vector<StepFailure> held, unverified, other;
    for (const StepFailure& f : failures_) {
      if (f.kind == FailureKind::HeldFile) held.push_back(f);
      else if (f.kind == FailureKind::Unverified) unverified.push_back(f);
      else other.push_back(f);
    }
    const std::vector<Text> heldNames = failedNames(held);
    Text names;
    for (const Text& name : failedNames(other)) {
      bool isHeld = false;
      for (const Text& h : heldNames) isHeld = isHeld || h == name;
      if (!isHeld) names += (names.empty() ? "" : ", ") + name;
    }
    Text message = names.empty() ? Text() : gbk("安装未完成，请检查网络连接后重试") + "\n" + names;
    for (const Text& h : heldNames) message += (message.empty() ? "" : "\n") + gbk("文件被占用：") + h;
    for (const Text& u : failedNames(unverified))
      message += (message.empty() ? "" : "\n") + gbk("文件校验失败：") + u;
    return message;
  }

  void tellUser() const {
    runtime::showMessageBox(ui::mainWindowHandle(), failureMessage(), gbk("提示"), runtime::kMbOk);
  }

  // The finished page and its run button appear only after a complete
  // install; otherwise the user learns what is missing and can try again.
  void finish() {
    if (failures_.empty()) {
      ui::setCurrentPage(ui::kPageFinished);
      ui::setDisabled(ui::Ctl::图片按钮_退出, false);
      return;
    }
    tellUser();
    ui::setCurrentPage(entry_ == InstallEntry::Quick ? ui::kPageQuickInstall : ui::kPageCustomInstall);
    ui::setDisabled(ui::Ctl::图片按钮_退出, false);
    ui::setProgressPosition(0);
    ui::setLabelText(ui::Ctl::标签_进度, "0%");
  }

  const InstallEntry entry_;
  const Text& dir_;  // the field itself: read afresh at every step
  std::vector<StepFailure> failures_;
  bool headArchiveReady_ = false;
  bool beautyArchiveReady_ = false;
  bool programReady_ = false;
  // A keyed program's signed list, once it holds.
  std::optional<manifest::DigestList> digests_;
};

}  // namespace

std::vector<StepFailure> runInstallSequence(InstallEntry entry, const Text* dirField) {
  return Install(entry, dirField).run();
}

void onQuickInstallClicked() { runInstallSequence(InstallEntry::Quick, &installState().defaultDir); }

void onCustomInstallClicked() { runInstallSequence(InstallEntry::Custom, &installState().customDir); }

}  // namespace install
