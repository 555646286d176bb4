// Files built into the program (the artwork PNGs): no files beside it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skin {

struct EmbeddedFile {
  const char* name;  // file name, e.g. "logo.png"
  int dpi;           // the display scale artwork was drawn for: 96 (1x), 144, 192
  const uint8_t* data;
  size_t size;
};

// The embedded file called name drawn for dpi, or nullptr.
const EmbeddedFile* findEmbeddedFile(const char* name, int dpi = 96);

}  // namespace skin
