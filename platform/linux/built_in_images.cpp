// The built-in images, from the pixels that resources/make_images.py generates at build time.
#include <cstdint>
#include <set>

#include "platform/ui.h"
#include "platform/ui_script.h"

namespace platform {

extern const int kImage112Width, kImage112Height, kImage113Width, kImage113Height, kImage108Width,
    kImage108Height;
extern const uint32_t kImage112Pixels[], kImage113Pixels[], kImage108Pixels[];

namespace {

// Ids that SetImageMissing has marked. FindImage answers null for them even though their pixels
// exist. The function-local static is built on first use.
std::set<int>& Missing() {
  static std::set<int> missing;
  return missing;
}

// Copies row-major pixels: the pixel at (x, y) is at index y * width + x. The index is computed in
// size_t, so the product does not overflow int.
PixelBuffer Load(int width, int height, const uint32_t* pixels) {
  PixelBuffer image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.Set(x, y, pixels[static_cast<size_t>(y) * width + x]);
  }
  return image;
}

}  // namespace

// The first call decodes all three images, whatever id it asks for, and they live for the rest of
// the program. The marks are checked before the ids, so a marked 112 gives null. Any id other than
// 112, 113 and 108 gives null.
const PixelBuffer* FindImage(int id) {
  static const PixelBuffer banner = Load(kImage112Width, kImage112Height, kImage112Pixels);
  static const PixelBuffer strip = Load(kImage113Width, kImage113Height, kImage113Pixels);
  static const PixelBuffer icon = Load(kImage108Width, kImage108Height, kImage108Pixels);
  if (Missing().contains(id)) return nullptr;
  switch (id) {
    case 112:
      return &banner;
    case 113:
      return &strip;
    case 108:
      return &icon;
    default:
      return nullptr;
  }
}

// Marking twice, or clearing an id that was never marked, changes nothing, because the marks are a
// set.
void SetImageMissing(int id, bool missing) {
  if (missing) {
    Missing().insert(id);
  } else {
    Missing().erase(id);
  }
}

}  // namespace platform
