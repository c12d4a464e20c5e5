/*
 * Encodes RGB pixels as a PNG in memory and turns PNG bytes into base64 text, keeping no state
 * between calls.
 */
#include "tools/dvcapture/png_image.h"

// The writer's implementation lives in this one file; it writes to memory only.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace {

// The encoder may deliver its output in several pieces, so each is added at the end.
void Append(void* context, void* data, int size) {
  auto* png = static_cast<std::vector<BYTE>*>(context);
  const BYTE* bytes = static_cast<const BYTE*>(data);
  png->insert(png->end(), bytes, bytes + size);
}

}  // namespace

std::vector<BYTE> PngImage::Encode(const std::vector<BYTE>& rgb, uint32_t width, uint32_t height) {
  std::vector<BYTE> png;
  // The encoder gets only a pointer, so a buffer shorter than the picture would be read past its
  // end.
  if (rgb.size() < size_t(width) * height * 3) return png;
  if (stbi_write_png_to_func(Append, &png, int(width), int(height), 3, rgb.data(),
                             int(width * 3)) == 0) {
    png.clear();
  }
  return png;
}

std::string PngImage::DataUrl(const std::vector<BYTE>& png) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text = "data:image/png;base64,";
  text.reserve(text.size() + (png.size() + 2) / 3 * 4);
  for (size_t k = 0; k < png.size(); k += 3) {
    const uint32_t rest = uint32_t(png.size() - k);
    // Missing bytes count as zero: a lone 0x4D gives 0x4D0000, whose digits 19 and 16 make "TQ",
    // padded to "TQ==".
    const uint32_t bits = uint32_t(png[k]) << 16 | (rest > 1 ? uint32_t(png[k + 1]) << 8 : 0) |
                          (rest > 2 ? png[k + 2] : 0);
    text += kDigits[bits >> 18 & 63];
    text += kDigits[bits >> 12 & 63];
    text += rest > 1 ? kDigits[bits >> 6 & 63] : '=';
    text += rest > 2 ? kDigits[bits & 63] : '=';
  }
  return text;
}
