// The long subtitle scripts the benchmarks read: 100,000 entries of SubRip
// and of ASS, with lines of ordinary length, some in Chinese, some with tags,
// some of two lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zorvi::bench {

// Both scripts hold exactly this many entries; the benchmarks compare parsed counts with it and
// spread lookup times over kEntries * 3000 ms, so it is tied to the spacing below.
inline constexpr int kEntries = 100000;

inline std::string FormatTime(std::uint32_t ms, char separator, int fractionDigits) {
  char buffer[32];
  if (fractionDigits == 3) {
    std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u%c%03u", ms / 3600000u, ms / 60000u % 60u,
                  ms / 1000u % 60u, separator, ms % 1000u);
  } else {
    // ASS times carry centiseconds, cut rather than rounded: 2500 ms gives 0:00:02.50, where the
    // branch above gives 00:00:02,500.
    std::snprintf(buffer, sizeof buffer, "%u:%02u:%02u%c%02u", ms / 3600000u, ms / 60000u % 60u,
                  ms / 1000u % 60u, separator, ms % 1000u / 10u);
  }
  return buffer;
}

// The makers test i % 4 again to add the second line or a colour tag, so their cases must stay in
// step with this switch.
inline std::string LineOf(int i) {
  switch (i % 4) {
    case 0:
      return "The quick brown fox jumps over the lazy dog, number " + std::to_string(i);
    case 1:
      return "\xE5\xA4\x9C\xE5\xB8\x82\xE8\xBF\x98\xE5\xBC\x80\xE7\x9D\x80\xE5\x90\x97\xEF\xBC\x9F "
             "\xE7\xAC\xAC " +
             std::to_string(i);
    case 2:
      return "<i>Whispering</i> in the rain";
    default:
      return "First of two lines";
  }
}

inline std::string MakeSrt() {
  std::string srt;
  for (int i = 0; i < kEntries; ++i) {
    // Entries last 2500 ms of every 3000, leaving a 500 ms gap; the last starts at 299,997,000 ms,
    // well within 32 bits.
    const std::uint32_t start = static_cast<std::uint32_t>(i) * 3000u;
    srt += std::to_string(i + 1) + "\r\n" + FormatTime(start, ',', 3) + " --> " +
           FormatTime(start + 2500u, ',', 3) + "\r\n" + LineOf(i) + "\r\n";
    if (i % 4 == 3) srt += "and the second one\r\n";
    srt += "\r\n";
  }
  return srt;
}

inline std::string MakeAss() {
  std::string ass =
      "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[V4+ Styles]\r\nFormat: Name, Fontname\r\n"
      "Style: Default,Arial\r\n\r\n[Events]\r\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
  for (int i = 0; i < kEntries; ++i) {
    const std::uint32_t start = static_cast<std::uint32_t>(i) * 3000u;
    std::string text = LineOf(i);
    if (i % 4 == 2) text = "{\\c&H00FFFF&}" + text;
    if (i % 4 == 3) text += "\\Nand the second one";
    // Text is the last field in the Format line, so the comma inside LineOf's first case stays
    // part of it.
    ass += "Dialogue: 0," + FormatTime(start, '.', 2) + "," + FormatTime(start + 2500u, '.', 2) +
           ",Default,,0,0,0,," + text + "\r\n";
  }
  return ass;
}

// Built on the first call and kept until exit, so call it before timing starts.
inline const std::string& SrtBytes() {
  static const std::string bytes = MakeSrt();
  return bytes;
}

inline const std::string& AssBytes() {
  static const std::string bytes = MakeAss();
  return bytes;
}

}  // namespace zorvi::bench
