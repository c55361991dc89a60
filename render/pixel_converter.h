// Image pixels (bytes B, G, R, A) to overlay frame pixels (AYUV or ARGB32) at
// one of the 16 opacity levels: the composer's inner loop and its tables.
#pragma once

#include <cstdint>

namespace zorvi {

// Products i x c for i = 0..255, each truncated toward zero after rounding to
// double: the full-range BT.601 coefficients times 256.
struct ColourTables {
  std::int32_t yFromRed[256];
  std::int32_t yFromGreen[256];
  std::int32_t yFromBlue[256];
  std::int32_t uFromRed[256];
  std::int32_t uFromGreen[256];
  std::int32_t vFromGreen[256];
  std::int32_t vFromBlue[256];
  std::uint16_t opacityProduct[16][256];  // level x a
};

// Fills the process-wide tables once; any thread may call it any number of times.
void BuildColourTables();
const ColourTables& GetColourTables();  // builds them first if needed

// Converts the rows of one image for one frame. Subtitle images are mostly runs
// of one pixel value (the transparent surround, the fill, the outline), and
// where the opacity varies (soft edges) the colour mostly does not; so the
// converter remembers the last pixel and the last colour it converted, across
// rows too, and a run costs a copy.
class CRowConverter {
 public:
  CRowConverter(bool isAyuv, int level);  // level 0..15; builds the tables if needed

  void ConvertRow(const std::uint8_t* src, std::uint8_t* dst, int count);

  struct State {
    std::uint32_t pixel;  // the last pixel written and its result
    std::uint32_t result;
    std::uint32_t colour;  // the last colour converted and its result
    std::uint32_t colourResult;
  };

 private:
  bool isAyuv_;
  int level_;
  State state_;
};

// The frame pixels of `src` at another opacity level, from their conversion at
// any level (`converted`): a frame pixel's colour never depends on the level,
// so only its alpha is made again, from the image's own. Gives exactly what a
// CRowConverter of `level` writes, for the fades' frames, at a fraction of
// the cost.
void RelevelRow(const std::uint8_t* converted, const std::uint8_t* src, std::uint8_t* dst,
                int count, int level);

}  // namespace zorvi
