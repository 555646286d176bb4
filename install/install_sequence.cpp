#include "install/install_sequence.h"

#include <ctime>
#include <optional>
#include <utility>

#include "state/install_state.h"
#include "download/download_retry.h"
#include "download/download_task.h"
#include "install/install_paths.h"
#include "install/kept_download.h"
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
#include "install/directory_choice.h"
#include "runtime/fs/directory_tree.h"
#include "runtime/fs/file_commands.h"
#include "runtime/fs/file_in_use.h"
#include "runtime/fs/ini_file.h"
#include "runtime/process/shutdown_block.h"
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

// The install folder as the program's paths can name it: a full path whose
// GBK text stands for it exactly. A folder GBK cannot write (a user name in
// Hangul with no short form) has no such text; the '?' a lossy conversion
// leaves would name another folder.
bool isNamableInstallDir(const Text& dir) {
  if (dir.empty() || dir.find('?') != Text::npos) return false;  // '?' is never a GBK trail byte
  const runtime::Path wide = runtime::pathOfText(dir);
  Text back;
  return runtime::utf16ToGbk(wide, &back) && back == dir && runtime::isFullPath(wide);
}

// A stage whose file was already here: its progress routine sees it whole.
void showWholeStage(DownloadProgressCallback progress, int64_t length) {
  if (!progress) return;
  char total[24], none[24];
  runtime::formatDecimal(length, total);
  runtime::formatDecimal(0, none);
  progress(intptr_t(total), intptr_t(total), 10, intptr_t(none));
}

// A whole file takes its target's place, on the disk first: after a power
// cut the rename must not stand without the data. The replace waits while a
// scanner holds the target (or the new file), the window answering.
StepOutcome moveIntoPlace(const Text& file, const Text& target) {
  if (!runtime::makeDurable(file)) return failedWith(FailureKind::LocalDisk);
  bool held = false;
  {
    runtime::HeldFileWatch watch;
    if (runtime::replaceFile(file, target, runtime::HeldWait::ForScanner)) return kDone;
    held = watch.anyHeld();
  }
  if (!held) return failedWith(FailureKind::LocalDisk);
  runtime::noteHeldFile(runtime::pathOfText(target));  // for the step's own watch
  return failedWith(FailureKind::HeldFile);
}

// A fetched file, whole in temporary, takes its target's place. One whose
// target stays held is kept for the next try; on any other failure it goes.
StepOutcome putInPlace(const Text& temporary, const Text& target, const DownloadOrigin& origin) {
  const StepOutcome outcome = moveIntoPlace(temporary, target);
  if (outcome.done) return outcome;
  if (outcome.kind != FailureKind::HeldFile || !keepDownload(temporary, target, origin))
    runtime::deleteOneFile(temporary);
  return outcome;
}

// The kept download of an earlier try takes its target's place; it stays
// kept while the target is still held.
StepOutcome putKeptInPlace(const Text& kept, const Text& target, DownloadProgressCallback progress) {
  showWholeStage(progress, runtime::fileSize(kept));
  const StepOutcome outcome = moveIntoPlace(kept, target);
  if (outcome.done || outcome.kind != FailureKind::HeldFile) forgetKeptDownload(target);
  return outcome;
}

// A keyed program puts a kept download in place only when it is still the
// file the signed list names: the list may be newer than the download, and
// the file sat on this disk in between.
bool isCheckedFile(const Text& file, FileCheck* check) {
  if (!check) return true;
  check->startOver();
  const int64_t size = runtime::fileSize(file);
  const bool read = size >= 0 && check->continueFrom(uint64_t(size), runtime::pathOfText(file));
  return read && check->finish() == runtime::crypto::FileCheckResult::Match;
}

// A file of the install arrives at target. A download kept by an earlier
// try is used when the server still has that file; otherwise fetch writes
// the file whole into a temporary beside the target, which then takes the
// target's place, so a failed or cut fetch never takes the place of the
// file that was there.
template <typename Fetch>
StepOutcome arrive(const Text& url, const Text& target, DownloadProgressCallback progress, FileCheck* check,
                   Fetch fetch) {
  const Text kept = usableKeptDownload(target, url);
  if (!kept.empty() && isCheckedFile(kept, check)) return putKeptInPlace(kept, target, progress);
  if (!kept.empty()) forgetKeptDownload(target);
  const DownloadOrigin origin{url, int64_t(std::time(nullptr))};
  const Text temporary = runtime::createTemporaryBeside(target);
  if (temporary.empty()) return failedWith(FailureKind::LocalDisk);
  const StepOutcome outcome = fetch(temporary);
  if (outcome.done) return putInPlace(temporary, target, origin);
  runtime::deleteOneFile(temporary);
  return outcome;
}

// One install at a time: a click that reaches a handler while an install
// runs (queued before the page switched, or let through by a wait inside
// it) starts nothing.
bool g_installRunning = false;

class Install {
 public:
  Install(InstallEntry entry, const Text* dirField) : entry_(entry), dir_(*dirField) {}

  std::vector<StepFailure> run() {
    PhaseTrace trace("install");
    // A folder the program cannot name is refused before anything is
    // written: the user picks another.
    if (!isNamableInstallDir(dir_)) return refuse(InstallStep::DirectoryCheck, FailureKind::UnnamablePath, dir_);
    // A running product holds its program and its libraries: the user is
    // asked to close it before anything is downloaded, and nothing changes.
    if (isProgramRunning(programPath()))
      return refuse(InstallStep::RunningProgramCheck, FailureKind::ProgramRunning, programName());
    {
      // Files are written from here on: a logoff or restart waits.
      runtime::ShutdownBlock writing(ui::mainWindowHandle(), gbk("正在安装，请稍候"));
      if (enter()) {
        fetchFiles();
        writeMarkers();
        unpack();
      }
    }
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

  // Nothing was done: the user learns why, the page stays.
  std::vector<StepFailure> refuse(InstallStep which, FailureKind kind, const Text& name) {
    failures_.push_back({which, kind, name});
    tellUser();
    return failures_;
  }

  void createTree() {
    for (const char* sub : kInstallTree) runtime::createOneDirectory(belowDir(sub));
  }

  void showInstallingPage() {
    ui::setCurrentPage(ui::kPageInstalling);
    ui::setLabelText(ui::Ctl::标签_提示文本, gbk("正在安装中，请耐心等待..."));
    ui::setDisabled(ui::Ctl::图片按钮_退出, true);
  }

  // The installing page and the disabled close button come before any
  // event is let through: a click already queued (the second of a double
  // click) then finds no install button under it. A keyed program creates
  // the tree only once the signed list holds. Then the tree, and the
  // temporaries an install cut off by a logoff left in it go. False when
  // the list did not hold: nothing was made.
  bool enter() {
    showInstallingPage();
    runtime::processEvents();
    if (!verifyList()) return false;
    createTree();
    runtime::removeLeftoverTemporaries(runtime::pathOfText(dir_));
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

  StepOutcome downloadInPlace(const Text& url, const Text& target, DownloadProgressCallback progress) const {
    std::optional<FileCheck> check = checkFor(manifest::serverPathOf(installState().serverHost, url));
    return arrive(url, target, progress, orNull(check), [&](const Text& temporary) {
      download::DownloadTask& task = *download::programTask();
      Text message;
      const DownloadResult result =
          download::downloadWithRetries(task, url, temporary, progress, message, orNull(check));
      return transferFault(result, task.lastHttpStatus);
    });
  }

  // An error page, an empty answer or a body cut short must never replace a
  // library that works: only a whole, successful, non-empty body is
  // written.
  StepOutcome fetchLibrary(const char* urlPath, const char* name) const {
    const Text url = serverUrl(urlPath);
    std::optional<FileCheck> check = checkFor(urlPath);
    return arrive(url, libraryFile(name), nullptr, orNull(check), [&](const Text& temporary) {
      Bytes body;
      TryOutcome last;
      if (!download::fetchWholeWithRetries(url, body, &last, orNull(check))) return wholeReadFault(last);
      return doneOr(runtime::writeIntoFile(temporary, body), FailureKind::LocalDisk);
    });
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
    // re-install the old shortcut still points at the old, whole program. A
    // shortcut the Desktop refuses (controlled folder access) is no reason
    // to call the install failed: the user is warned, the product is there.
    if (programReady_) {
      const Text desktop = runtime::specialFolderPath(runtime::kCsidlDesktopDirectory);
      shortcutMade_ = !desktop.empty() && runtime::createShortcut(desktop + productName(), programPath());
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

  // The faults the network or the server caused, as against this machine.
  static bool isServerSide(FailureKind kind) {
    return kind == FailureKind::Network || kind == FailureKind::HttpStatus || kind == FailureKind::CutBody ||
           kind == FailureKind::EmptyBody || kind == FailureKind::RefusedArchive;
  }
  static bool isLocal(FailureKind kind) { return kind == FailureKind::LocalDisk; }
  static bool isHeld(FailureKind kind) { return kind == FailureKind::HeldFile; }
  static bool isUnverified(FailureKind kind) { return kind == FailureKind::Unverified; }

  // The names of the failures of one group, each once, in the order they
  // failed.
  std::vector<Text> namesOf(bool (*inGroup)(FailureKind)) const {
    std::vector<StepFailure> group;
    for (const StepFailure& f : failures_) {
      if (inGroup(f.kind)) group.push_back(f);
    }
    return failedNames(group);
  }

  // The same without the names that a file another program held explains.
  std::vector<Text> unheldNamesOf(bool (*inGroup)(FailureKind)) const {
    const std::vector<Text> held = namesOf(isHeld);
    std::vector<Text> names;
    for (const Text& name : namesOf(inGroup)) {
      bool isHeldToo = false;
      for (const Text& h : held) isHeldToo = isHeldToo || h == name;
      if (!isHeldToo) names.push_back(name);
    }
    return names;
  }

  // The one place that words what went wrong, each cause as it is: a
  // running product or a folder that cannot be named stop the install
  // before anything is done; the network is blamed only for what the
  // network or the server did; a file here that could not be written and
  // one another program held are named as such.
  Text failureMessage() const {
    for (const StepFailure& f : failures_) {
      if (f.kind == FailureKind::ProgramRunning)
        return gbk("请先关闭正在运行的") + productName() + gbk("，然后重试");
      if (f.step == InstallStep::DigestList) return gbk("安装文件校验失败，请稍后重试");
      if (f.kind == FailureKind::UnnamablePath) return gbk(kUnnamablePathMessage);
    }
    Text lines;
    const auto add = [&lines](const Text& line) { lines += (lines.empty() ? "" : "\n") + line; };
    Text serverNames;
    for (const Text& name : unheldNamesOf(isServerSide)) serverNames += (serverNames.empty() ? "" : ", ") + name;
    if (!serverNames.empty()) add(gbk("安装未完成，请检查网络连接后重试") + "\n" + serverNames);
    for (const Text& name : unheldNamesOf(isLocal))
      add((name == kMarkerIniPath ? gbk("无法写入配置文件：") : gbk("无法写入文件：")) + name);
    for (const Text& name : namesOf(isHeld)) add(gbk("文件被占用：") + name);
    for (const Text& name : unheldNamesOf(isUnverified)) add(gbk("文件校验失败：") + name);
    if (programReady_ && !shortcutMade_) add(gbk("无法在桌面创建快捷方式"));
    return lines;
  }

  void tellUser() const { tell(failureMessage()); }

  static void tell(const Text& message) {
    runtime::showMessageBox(ui::mainWindowHandle(), message, gbk("提示"), runtime::kMbOk);
  }

  // The finished page and its run button appear once the product is in
  // place (a shortcut the Desktop refused is only a warning first);
  // otherwise the user learns what is missing and can try again.
  void finish() {
    if (failures_.empty()) {
      if (programReady_ && !shortcutMade_) tell(gbk("无法在桌面创建快捷方式"));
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
  bool shortcutMade_ = false;
  // A keyed program's signed list, once it holds.
  std::optional<manifest::DigestList> digests_;
};

}  // namespace

std::vector<StepFailure> runInstallSequence(InstallEntry entry, const Text* dirField) {
  if (g_installRunning) return {};
  g_installRunning = true;
  std::vector<StepFailure> failures = Install(entry, dirField).run();
  g_installRunning = false;
  return failures;
}

void onQuickInstallClicked() { runInstallSequence(InstallEntry::Quick, &installState().defaultDir); }

void onCustomInstallClicked() { runInstallSequence(InstallEntry::Custom, &installState().customDir); }

}  // namespace install
