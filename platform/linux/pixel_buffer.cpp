// ARGB pixel copies, plain and with a transparent key colour.
#include "platform/ui.h"

namespace platform {

// Reading outside the image yields 0 instead of failing. Rows are stored one after another, so (x,
// y) sits at y * width + x; y is widened to size_t before the multiply so large images do not
// overflow int.
uint32_t PixelBuffer::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void PixelBuffer::Set(int x, int y, uint32_t argb) {
  // Writes outside the image are silently dropped.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = argb;
}

namespace {

// Copies the part of the block that lies inside both images; `keyed` skips the key colour.
void Copy(PixelBuffer& target, int dx, int dy, int w, int h, const PixelBuffer& source, int sx,
          int sy, bool keyed, uint32_t keyRgb) {
  // Clipping is done per pixel, so a block partly off either image copies only the overlap. A zero
  // or negative w or h copies nothing.
  for (int row = 0; row < h; ++row) {
    const int ty = dy + row;
    const int fy = sy + row;
    if (ty < 0 || ty >= target.Height() || fy < 0 || fy >= source.Height()) continue;
    for (int column = 0; column < w; ++column) {
      const int tx = dx + column;
      const int fx = sx + column;
      if (tx < 0 || tx >= target.Width() || fx < 0 || fx >= source.Width()) continue;
      const uint32_t pixel = source.At(fx, fy);
      // Only the low 24 bits are compared, so alpha is ignored: with key 0x00FF00FF, a source
      // pixel of 0xFFFF00FF is also skipped.
      if (keyed && (pixel & 0xFFFFFFu) == (keyRgb & 0xFFFFFFu)) continue;
      target.Set(tx, ty, pixel);
    }
  }
}

}  // namespace

void PixelBuffer::Blit(int dx, int dy, int w, int h, const PixelBuffer& source, int sx, int sy) {
  Copy(*this, dx, dy, w, h, source, sx, sy, false, 0);
}

void PixelBuffer::BlitKeyed(int dx, int dy, int w, int h, const PixelBuffer& source, int sx, int sy,
                            uint32_t keyRgb) {
  Copy(*this, dx, dy, w, h, source, sx, sy, true, keyRgb);
}

}  // namespace platform
