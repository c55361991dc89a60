// A 32-bit top-down device-independent bitmap selected into a memory device
// context of its own. Pixels are bytes B, G, R, A, rows addressed from the top.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace zorvi {

class CDibImage {
 public:
  CDibImage() = default;
  ~CDibImage() { Destroy(); }
  CDibImage(const CDibImage&) = delete;
  CDibImage& operator=(const CDibImage&) = delete;

  // Replaces any previous image with a new one, every byte 0. False, leaving no
  // image, for a size that is not positive or too large, or when the system
  // refuses the bitmap.
  bool Create(int width, int height);
  void Destroy();

  bool IsNull() const { return bitmap_ == nullptr; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::ptrdiff_t Stride() const { return std::ptrdiff_t{width_} * 4; }
  std::uint8_t* Bits() { return bits_; }
  const std::uint8_t* Bits() const { return bits_; }
  std::uint8_t* Row(int y) { return bits_ + y * Stride(); }
  const std::uint8_t* Row(int y) const { return bits_ + y * Stride(); }
  HDC Dc() const { return dc_; }

 private:
  HBITMAP bitmap_ = nullptr;
  HDC dc_ = nullptr;
  HGDIOBJ previousBitmap_ = nullptr;
  std::uint8_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace zorvi
