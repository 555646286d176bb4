// Renders the four pages of the main window on the headless host into PNG
// files, for comparison with the screenshots taken under Windows; at a
// display scale other than 96 dpi the names say which (page0-quick-2x-native.png).
//
//   ui_render_pages OUTPUT_FOLDER [DPI]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/text/codepage.h"
#include "skin/window.h"
#include "ui/form.h"
#include "ui/main_window.h"
#include "tools/pages/page_preview.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [DPI]\n", argv[0]);
    return 2;
  }
  if (!ui::loadMainWindow(ui::FormHandlers())) {
    std::fprintf(stderr, "the main window could not be built\n");
    return 1;
  }
  const int dpi = argc == 3 ? std::atoi(argv[2]) : 96;
  ui::mainSkinWindowForTesting()->setDpi(dpi);
  std::string scale;
  if (dpi == 144) scale = "-1.5x";
  else if (dpi == 192) scale = "-2x";
  else if (dpi != 96) scale = "-" + std::to_string(dpi) + "dpi";
  const char* names[] = {"page0-quick", "page1-custom", "page2-installing", "page3-finished"};
  for (int page = 0; page < 4; ++page) {
    ui::showPageAsInARealRun(page);
    const std::string path = std::string(argv[1]) + "/" + names[page] + scale + "-native.png";
    if (!skin::savePng(ui::mainSkinWindowForTesting()->paint(), path)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
