#include "manifest/version_gate.h"

#include <cctype>
#include <cstddef>
#include <cstdint>

#include "state/install_state.h"
#include "manifest/manifest_fetch.h"
#include "manifest/server_paths.h"
#include "runtime/text/text_search.h"
#include "runtime/process/app_runtime.h"
#include "runtime/process/process_search.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "runtime/shell/shell_folders.h"
#include "ui/main_window.h"

namespace manifest {

using runtime::gbk;

const char* const kInstallerVersion = "V11";

namespace {

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// A server that answers within this leaves the window to appear once, in
// its final state; a slower one has the user see it, waiting, meanwhile.
constexpr uint32_t kWindowWhileWaitingAfterMs = 250;

bool startsWithIgnoringCase(const Text& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

[[noreturn]] void failServerUnreachable() {
  runtime::showMessageBox(nullptr, gbk("连接服务器失败，请稍后重试"), gbk("提示"), runtime::kMbOk);
  runtime::exitProgram(0);
}

[[noreturn]] void redirectToUpdate(const InstallState& state) {
  runtime::showWindowNotTopmost(ui::mainWindowHandle());
  runtime::showMessageBox(nullptr, state.updatePrompt, gbk("提示"), runtime::kMbOk);
  // Only a web page is opened: an address that names a local program, a
  // file or another scheme would have the shell run whatever the server says.
  if (isWebAddress(state.updateUrl)) runtime::shellExecute("open", state.updateUrl, kShowNormal);
  runtime::exitProgram(0);
}

// The window is on screen while the server is asked, so the user sees the
// program start however long the server takes (and a second copy finds this
// one), but no click can start an install before the gate has its answer.
Text fetchManifestWithTheWindowWaiting() {
  ui::setWaitingForServer(true);
  ui::showMainWindowAfter(kWindowWhileWaitingAfterMs);
  Text manifest = fetchManifest();
  // Shown or not, the window is now the gate's: the update prompt shows it,
  // the failure message comes without it, the start-up shows it when done.
  ui::dropPendingShow();
  ui::setWaitingForServer(false);
  return manifest;
}

}  // namespace

const std::vector<ProductVariant>& productVariants() {
  static const std::vector<ProductVariant> rows = {
      {gbk("LOL岚鲸助手"), "lj", gbk("岚鲸")},
      {gbk("LOL橙屿助手"), "cy", gbk("橙屿")},
      {gbk("KK换肤盒子"), "KK", "KK"},
      {gbk("LOL雾匣助手"), "wx", gbk("雾匣")},
      {gbk("LOL赤隼助手"), "cs", gbk("赤隼")},
      {"VIduva", "PP", "PP"},
  };
  return rows;
}

void selectProductVariant(const Text& productName) {
  for (const ProductVariant& row : productVariants()) {
    if (row.fullName == productName) {
      installState().productCode = row.productCode;
      installState().brandName = row.brandName;
      return;
    }
  }
}

Text defaultDirIn(const Text& appDataFolder) { return appDataFolder + "LanJing"; }

Text mainProgramUrl(const Text& host, const Text& productCode) {
  return manifest::serverUrl(host, manifest::mainProgramPath(productCode));
}

Text updateUrlKey(const Text& brandName) { return brandName + gbk("自销更新跳转=（"); }

bool isWebAddress(const Text& address) {
  return startsWithIgnoringCase(address, "http://") || startsWithIgnoringCase(address, "https://");
}

void runVersionGate() {
  InstallState& state = installState();
  state.installerVersion = kInstallerVersion;
  state.defaultDir = defaultDirIn(runtime::specialFolderPath(runtime::kCsidlAppData));

  Text manifest = fetchManifestWithTheWindowWaiting();
  const Text close = gbk("）");
  state.serverInstallerVersion = runtime::textBetween(manifest, gbk("安装器版本号=（"), close);
  if (state.serverInstallerVersion.empty()) failServerUnreachable();

  selectProductVariant(ui::labelText(ui::Ctl::标签_软件名));
  state.mainProgramUrl = mainProgramUrl(state.serverHost, state.productCode);
  state.updateUrl = runtime::textBetween(manifest, updateUrlKey(state.brandName), close);
  state.updatePrompt = runtime::textBetween(manifest, gbk("更新提示=（"), close);

  // An exact equality test, not an ordering: any other version redirects.
  if (state.installerVersion == state.serverInstallerVersion) return;
  redirectToUpdate(state);
}

}  // namespace manifest
