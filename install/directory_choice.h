// The custom-install page's choice of install directory. The user picks only
// the parent: the install always goes into a "LanJing" folder below it.
#pragma once

namespace install {

// Click on the link label 标签_自定义安装: shows the custom page with the
// default directory in the edit box and as customDir, discarding any earlier
// choice.
void onCustomLinkClicked();

// Click on 图片按钮_目录选择: asks for a folder and makes customDir the
// "LanJing" folder below it (the default directory when cancelled); the edit
// box shows the chosen parent. The edit box is only ever written, never read.
// A folder whose path has no GBK form, even in its short (8.3) form, is no
// choice: the user is told so (kUnnamablePathMessage) and the default
// directory stays.
void onChooseDirectoryClicked();

// What the user is told of an install folder that the program's paths (GBK)
// cannot name (UTF-8).
extern const char* const kUnnamablePathMessage;

}  // namespace install
