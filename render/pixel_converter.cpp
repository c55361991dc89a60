#include "render/pixel_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvi {
namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

// The seven products of a colour summed per channel in one 64-bit word: V in
// bits 0..15, U in 16..31, Y in 32..47. Each channel's true sum (the +32768 of U
// and V included) lies in 0..65535, so the wrapping word sum holds the three sums
// exactly and one colour needs three look-ups instead of seven.
struct CPackedTables {
  std::uint64_t red[256];
  std::uint64_t green[256];
  std::uint64_t blue[256];
  std::uint32_t alphaWord[16][256];  // A' = level x A / 16, already in byte 3
};

ColourTables g_colour;
CPackedTables g_packed;
std::once_flag g_tablesBuilt;

void FillProducts(std::int32_t (&table)[256], double c) {
  for (int i = 0; i < 256; ++i) {
    // x87 code keeps 80 bits: the store rounds to double before truncating, so
    // 125 x 76.544 gives 9568 as it does with SSE.
    volatile double product = i * c;
    table[i] = static_cast<std::int32_t>(product);
  }
}

std::uint64_t Pack(std::int64_t v, std::int64_t u, std::int64_t y) {
  return static_cast<std::uint64_t>(v) + (static_cast<std::uint64_t>(u) << 16) +
         (static_cast<std::uint64_t>(y) << 32);
}

void BuildTablesOnce() {
  FillProducts(g_colour.yFromRed, 76.544);
  FillProducts(g_colour.yFromGreen, 150.272);
  FillProducts(g_colour.yFromBlue, 29.184);
  FillProducts(g_colour.uFromRed, -43.1104);
  FillProducts(g_colour.uFromGreen, -84.8896);
  FillProducts(g_colour.vFromGreen, -107.1872);
  FillProducts(g_colour.vFromBlue, -20.8128);
  for (int level = 0; level < 16; ++level) {
    for (int a = 0; a < 256; ++a) {
      g_colour.opacityProduct[level][a] = static_cast<std::uint16_t>(level * a);
      g_packed.alphaWord[level][a] =
          static_cast<std::uint32_t>(g_colour.opacityProduct[level][a] >> 4) << 24;
    }
  }
  for (int i = 0; i < 256; ++i) {
    g_packed.red[i] = Pack(128 * i, g_colour.uFromRed[i], g_colour.yFromRed[i]);
    g_packed.green[i] =
        Pack(g_colour.vFromGreen[i], g_colour.uFromGreen[i], g_colour.yFromGreen[i]);
    g_packed.blue[i] = Pack(g_colour.vFromBlue[i] + 32768, 128 * i + 32768, g_colour.yFromBlue[i]);
  }
}

std::uint32_t LoadPixel(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

void StorePixel(std::uint8_t* p, std::uint32_t word) { std::memcpy(p, &word, 4); }

std::uint64_t Pair(std::uint32_t word) { return std::uint64_t{word} << 32 | word; }

#if defined(__SSE2__)
// |i x c| as whole x i + (i x part) / 65536, truncated, in 16-bit lanes: whole is
// the coefficient's integer part, part its fraction in 1/65536 rounded up. For
// i < 256 this equals the tables exactly; the all-colours test holds both paths
// to them.
__m128i Product(__m128i i, short whole, unsigned short part) {
  return _mm_add_epi16(_mm_mullo_epi16(i, _mm_set1_epi16(whole)),
                       _mm_mulhi_epu16(i, _mm_set1_epi16(static_cast<short>(part))));
}

// Byte kShift / 8 of each of the eight pixels in two registers, in 16-bit lanes.
template <int kShift>
__m128i Channel(__m128i first, __m128i second) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(first, kShift), byte),
                         _mm_and_si128(_mm_srli_epi32(second, kShift), byte));
}
#endif

// Image pixels are words of B, G, R, A from the lowest byte up. A format turns
// the colour bytes into the frame's; the opacity comes from the level's table.
struct CAyuvFormat {
  static constexpr bool kCachesColour = true;  // seven products are worth skipping

  static std::uint32_t ConvertColour(std::uint32_t colour) {
    const std::uint64_t sums = g_packed.red[(colour >> 16) & 0xFF] +
                               g_packed.green[(colour >> 8) & 0xFF] + g_packed.blue[colour & 0xFF];
    return static_cast<std::uint32_t>(((sums >> 8) & 0xFF) | ((sums >> 16) & 0xFF00) |
                                      ((sums >> 24) & 0xFF0000));
  }

#if defined(__SSE2__)
  // Eight pixels at once: the same sums, with the products computed instead of looked up.
  static void Convert8(__m128i& first, __m128i& second, __m128i level) {
    const __m128i b = Channel<0>(first, second);
    const __m128i g = Channel<8>(first, second);
    const __m128i r = Channel<16>(first, second);
    const __m128i a = _mm_packs_epi32(_mm_srli_epi32(first, 24), _mm_srli_epi32(second, 24));
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i y = _mm_add_epi16(_mm_add_epi16(Product(r, 76, 35652), Product(g, 150, 17826)),
                                    Product(b, 29, 12059));
    const __m128i u = _mm_sub_epi16(
        _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(b, 7), bias), Product(r, 43, 7236)),
        Product(g, 84, 58301));
    const __m128i v = _mm_sub_epi16(
        _mm_sub_epi16(_mm_add_epi16(_mm_slli_epi16(r, 7), bias), Product(g, 107, 12269)),
        Product(b, 20, 53268));
    // Bits 8..15 of each sum are the channel; (level x A) << 4 puts A' there too.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i vu = _mm_or_si128(_mm_srli_epi16(v, 8), _mm_and_si128(u, high));
    const __m128i ya = _mm_or_si128(
        _mm_srli_epi16(y, 8), _mm_and_si128(_mm_slli_epi16(_mm_mullo_epi16(a, level), 4), high));
    first = _mm_unpacklo_epi16(vu, ya);
    second = _mm_unpackhi_epi16(vu, ya);
  }
#endif
};

struct CArgbFormat {
  static constexpr bool kCachesColour = false;

  static std::uint32_t ConvertColour(std::uint32_t colour) { return colour; }

#if defined(__SSE2__)
  static void Convert8(__m128i& first, __m128i& second, __m128i level) {
    first = Convert4(first, level);
    second = Convert4(second, level);
  }

  static __m128i Convert4(__m128i pixels, __m128i level) {
    const __m128i opacity = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(pixels, 24), level), 4);
    return _mm_or_si128(_mm_and_si128(pixels, _mm_set1_epi32(0x00FFFFFF)),
                        _mm_slli_epi32(opacity, 24));
  }
#endif
};

template <typename Format>
std::uint32_t Convert(std::uint32_t pixel, const std::uint32_t* alphaWord,
                      CRowConverter::State& state) {
  std::uint32_t colour = pixel & 0x00FFFFFF;
  if constexpr (Format::kCachesColour) {
    if (colour != state.colour) {
      state.colour = colour;
      state.colourResult = Format::ConvertColour(colour);
    }
    colour = state.colourResult;
  }
  return colour | alphaWord[pixel >> 24];
}

// Whole blocks of eight pixels in builds for SSE2; returns the
// pixels done. A block equal to the last pixel written is a copy of its result.
template <typename Format>
int ConvertBlocks([[maybe_unused]] const std::uint8_t* src, [[maybe_unused]] std::uint8_t* dst,
                  [[maybe_unused]] int count, [[maybe_unused]] int level,
                  [[maybe_unused]] CRowConverter::State& state) {
#if defined(__SSE2__)
  if (count < 8) return 0;
  const __m128i levels = _mm_set1_epi16(static_cast<short>(level));
  __m128i run = _mm_set1_epi32(static_cast<int>(state.pixel));
  __m128i runResult = _mm_set1_epi32(static_cast<int>(state.result));
  int j = 0;
  for (; j + 8 <= count; j += 8, src += 32, dst += 32) {
    __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(first, run), _mm_cmpeq_epi32(second, run));
    if (_mm_movemask_epi8(same) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), runResult);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), runResult);
      continue;
    }
    run = _mm_shuffle_epi32(second, 0xFF);
    Format::Convert8(first, second, levels);
    runResult = _mm_shuffle_epi32(second, 0xFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), second);
  }
  state.pixel = static_cast<std::uint32_t>(_mm_cvtsi128_si32(run));
  state.result = static_cast<std::uint32_t>(_mm_cvtsi128_si32(runResult));
  return j;
#else
  return 0;
#endif
}

// Blocks of four pixels compared as two 64-bit words, then single pixels.
template <typename Format>
void ConvertRowAs(const std::uint8_t* src, std::uint8_t* dst, int count, int level,
                  CRowConverter::State& stored) {
  CRowConverter::State state = stored;  // a local copy the stores cannot alias
  const std::uint32_t* alphaWord = g_packed.alphaWord[level];
  int j = ConvertBlocks<Format>(src, dst, count, level, state);
  auto convertOne = [&](int at) {
    state.pixel = LoadPixel(src + 4 * at);
    state.result = Convert<Format>(state.pixel, alphaWord, state);
    StorePixel(dst + 4 * at, state.result);
  };
  for (; j + 4 <= count; j += 4) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, src + 4 * j, 8);
    std::memcpy(&second, src + 4 * j + 8, 8);
    const std::uint64_t run = Pair(state.pixel);
    if (first == run && second == run) {
      const std::uint64_t result = Pair(state.result);
      std::memcpy(dst + 4 * j, &result, 8);
      std::memcpy(dst + 4 * j + 8, &result, 8);
    } else {
      for (int k = 0; k < 4; ++k) convertOne(j + k);
    }
  }
  for (; j < count; ++j) convertOne(j);
  stored = state;
}

}  // namespace

void BuildColourTables() { std::call_once(g_tablesBuilt, BuildTablesOnce); }

void RelevelRow(const std::uint8_t* converted, const std::uint8_t* src, std::uint8_t* dst,
                int count, int level) {
  BuildColourTables();
  level = std::clamp(level, 0, 15);
  int j = 0;
#if defined(__SSE2__)
  const __m128i levels = _mm_set1_epi32(level);
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
  for (; j + 4 <= count; j += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * j));
    const __m128i made = _mm_loadu_si128(reinterpret_cast<const __m128i*>(converted + 4 * j));
    // level x A / 16 in byte 3: the products fit the low 16 bits of each lane.
    const __m128i alpha =
        _mm_slli_epi32(_mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(pixels, 24), levels), 4), 24);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * j),
                     _mm_or_si128(_mm_and_si128(made, colours), alpha));
  }
#endif
  const std::uint32_t* alphaWord = g_packed.alphaWord[level];
  for (; j < count; ++j) {
    const std::uint32_t pixel = LoadPixel(src + 4 * j);
    StorePixel(dst + 4 * j, (LoadPixel(converted + 4 * j) & 0x00FFFFFF) | alphaWord[pixel >> 24]);
  }
}

const ColourTables& GetColourTables() {
  BuildColourTables();
  return g_colour;
}

CRowConverter::CRowConverter(bool isAyuv, int level)
    : isAyuv_(isAyuv), level_(std::clamp(level, 0, 15)) {
  BuildColourTables();
  state_.colour = 0;
  state_.colourResult = isAyuv ? CAyuvFormat::ConvertColour(0) : 0;
  state_.pixel = 0;
  state_.result = state_.colourResult | g_packed.alphaWord[level_][0];
}

void CRowConverter::ConvertRow(const std::uint8_t* src, std::uint8_t* dst, int count) {
  if (isAyuv_) {
    ConvertRowAs<CAyuvFormat>(src, dst, count, level_, state_);
  } else {
    ConvertRowAs<CArgbFormat>(src, dst, count, level_, state_);
  }
}

}  // namespace zorvi
