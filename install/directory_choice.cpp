#include "install/directory_choice.h"

#include <string>

#include "state/install_state.h"
#include "runtime/shell/dialogs.h"
#include "runtime/shell/folder_browser.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"
#include "ui/main_window.h"

namespace install {

namespace {

const char16_t kFolderWord[] = u"LanJing";

void showDefaultDirectory() {
  InstallState& state = installState();
  ui::setEditContent(ui::Ctl::编辑框_自定义目录, state.defaultDir);
  state.customDir = state.defaultDir;
}

void tellPathHasNoGbkForm() {
  runtime::showMessageBox(ui::mainWindowHandle(), runtime::gbk(kUnnamablePathMessage), runtime::gbk("提示"),
                          runtime::kMbOk);
}

}  // namespace

const char* const kUnnamablePathMessage = "安装路径包含无法识别的字符，请选择其他目录";

void onCustomLinkClicked() {
  ui::setCurrentPage(ui::kPageCustomInstall);
  showDefaultDirectory();
}

void onChooseDirectoryClicked() {
  const runtime::ChosenFolder choice = runtime::browseForFolder(runtime::gbk("请选择欲安装的目录"));
  if (choice.noGbkForm) tellPathHasNoGbkForm();
  const Text& chosen = choice.path;
  if (chosen.empty()) {  // cancelled, no file-system folder, or none we can name
    showDefaultDirectory();
    return;
  }
  // Split in UTF-16: in GBK a backslash byte can end a Chinese character.
  const std::u16string path = runtime::gbkToUtf16(chosen);
  InstallState& state = installState();
  // A folder named LanJing is the install folder itself: installing into
  // D:\LanJing\LanJing would surprise. A name that only contains the word
  // (D:\MyLanJingTools) is a parent like any other.
  if (runtime::lastComponent(path) == kFolderWord) {
    ui::setEditContent(ui::Ctl::编辑框_自定义目录, runtime::utf16ToGbk(runtime::folderOf(path)));
    state.customDir = chosen;
    return;
  }
  ui::setEditContent(ui::Ctl::编辑框_自定义目录, chosen);
  // A drive root (X:\) already ends with its separator.
  const bool endsWithSeparator = path.back() == u'\\';
  state.customDir = chosen + (endsWithSeparator ? "" : "\\") + runtime::utf16ToGbk(kFolderWord);
}

}  // namespace install
