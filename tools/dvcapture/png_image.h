#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// PNG files of RGB pictures (the thumbnails), written with stb's image writer, and the base64
// text of a data: URL that puts one inline in a page.
class PngImage {
 public:
  // The PNG of `width` x `height` RGB pixels (3 bytes each, row after row); empty on failure.
  static std::vector<BYTE> Encode(const std::vector<BYTE>& rgb, uint32_t width, uint32_t height);
  // "data:image/png;base64,..." of a PNG.
  static std::string DataUrl(const std::vector<BYTE>& png);
};
