/*
 * Turns the command line into a PreviewOptions, and supplies the parsers and formatters for times,
 * colours and sizes. ParsePreviewArguments goes through the arguments once, handing each option
 * that takes a value to ApplyOption and setting the others aside. The two positional ones are read
 * after that loop, so options may stand before, between or behind them. A failure comes back as
 * false with a message in `error`.
 */
#include "tools/preview/preview_options.h"

#include <cstdio>
#include <limits>

#include "platform/utf8.h"

namespace zorvi {

namespace {

constexpr int kMinVideoSide = 2;
constexpr int kMaxVideoSide = 8192;

bool IsDigit(TextUnit unit) { return unit >= '0' && unit <= '9'; }

// Decimal digits only, at most `maxDigits` of them, nothing else.
bool ParseDigits(TextView text, std::size_t maxDigits, std::uint64_t& value) {
  // The digit limit is what prevents overflow: the longest used here, 10 digits, stays far below
  // 64 bits. It counts leading zeros too.
  if (text.empty() || text.size() > maxDigits) return false;
  // `value` is built up in place, so after a false result it may hold part of a number; callers
  // pass a scratch variable.
  value = 0;
  for (TextUnit unit : text) {
    if (!IsDigit(unit)) return false;
    value = value * 10 + static_cast<std::uint64_t>(unit - '0');
  }
  return true;
}

bool ParseNumberIn(TextView text, std::int64_t low, std::int64_t high, std::int32_t& value) {
  std::uint64_t digits = 0;
  // Nine digits stay below 2^31, so the narrowing cast loses nothing. A sign is not a digit, so
  // "-5" and "+5" are refused before the range is looked at.
  if (!ParseDigits(text, 9, digits)) return false;
  const auto number = static_cast<std::int64_t>(digits);
  if (number < low || number > high) return false;
  value = static_cast<std::int32_t>(number);
  return true;
}

// The text if it is printable ASCII, for comparing with option names and words.
std::optional<std::string> AsciiOf(TextView text) {
  // Empty text gives an empty string, not nullopt; it then simply matches no name.
  std::string ascii;
  for (TextUnit unit : text) {
    if (unit < 0x20 || unit >= 0x7F) return std::nullopt;
    ascii += static_cast<char>(unit);
  }
  return ascii;
}

int HexDigit(TextUnit unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
  if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
  return -1;
}

struct NamedValue {
  const char* name;
  std::int32_t value;
};

// Each effect can be given as a word or as its number: "outline" and "1" both yield 1.
constexpr NamedValue kEffects[] = {{"plain", 0}, {"outline", 1}, {"shadow", 2},
                                   {"0", 0},     {"1", 1},       {"2", 2}};
constexpr NamedValue kPositions[] = {{"top", 0}, {"bottom", 1}};

template <std::size_t N>
bool ParseNamed(TextView text, const NamedValue (&names)[N], std::int32_t& value) {
  // The match is exact and case-sensitive, so "Top" is refused. `value` is written only when a
  // name matches.
  const std::optional<std::string> word = AsciiOf(text);
  if (!word) return false;
  for (const NamedValue& named : names)
    if (*word == named.name) {
      value = named.value;
      return true;
    }
  return false;
}

// One option that takes a value: applies it, or says what is wrong with it.
bool ApplyOption(const std::string& name, const Text& value, PreviewOptions& options,
                 std::string& error) {
  // Values are parsed into these locals first, so an option's field changes only after its check
  // has passed.
  std::int32_t number = 0;
  std::uint32_t colour = 0;
  // Fills `error` and returns false, so that each branch can refuse a value in one `return
  // bad(...)`.
  auto bad = [&](const char* expected) {
    error = "bad value '" + PrintableOf(value) + "' for " + name + ": expected " + expected;
    return false;
  };
  if (name == "-o" || name == "--output") {
    if (value.empty()) return bad("a file name");
    options.outputPath = value;
  } else if (name == "--font") {
    if (value.empty() || value.size() > 31) return bad("a face name of 1 to 31 characters");
    options.fontName = value;
  } else if (name == "--height") {
    if (!ParseNumberIn(value, 5, 500, number)) return bad("5 to 500 (per mille of the picture)");
    options.fontHeight = number;
  } else if (name == "--colour" || name == "--color") {
    if (!ParseColour(value, colour)) return bad("#RRGGBB");
    options.textColor = colour;
  } else if (name == "--effect") {
    if (!ParseNamed(value, kEffects, number)) return bad("plain, outline or shadow");
    options.textStyle = number;
  } else if (name == "--opacity") {
    if (!ParseNumberIn(value, 0, 255, number)) return bad("0 to 255");
    options.alpha = number;
  } else if (name == "--position") {
    if (!ParseNamed(value, kPositions, number)) return bad("top or bottom");
    options.position = number;
  } else if (name == "--margin") {
    if (!ParseNumberIn(value, 0, 500, number)) return bad("0 to 500 (per mille of the picture)");
    options.margin = number;
  } else if (name == "--size") {
    if (!ParseVideoSize(value, options.videoWidth, options.videoHeight))
      return bad("WIDTHxHEIGHT, each 2 to 8192");
  } else if (name == "--background") {
    // A leading '#' decides for a colour; an image whose own name starts with '#' has to be given
    // with a folder, such as .\#1.png.
    if (!value.empty() && value[0] == '#') {
      if (!ParseColour(value, colour)) return bad("#RRGGBB or an image file");
      options.backgroundColour = colour;
      // Lets the last --background win: RunPreview prefers a path whenever there is one, so an
      // earlier path would hide this colour. The other way round needs no reset.
      options.backgroundPath.reset();
    } else {
      if (value.empty()) return bad("#RRGGBB or an image file");
      options.backgroundPath = value;
    }
  } else {
    error = "unknown option " + name;
    return false;
  }
  return true;
}

}  // namespace

bool ParsePreviewArguments(const std::vector<Text>& arguments, PreviewOptions& options,
                           std::string& error) {
  std::vector<Text> positional;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Text& argument = arguments[i];
    // An empty argument and a lone "-" count as positional, and so does everything after "--".
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
      continue;
    }
    if (argument == ZT("--")) {
      optionsEnded = true;
      continue;
    }
    // --name=value, or --name value
    const std::size_t equals = argument.find('=');
    // Without '=' `equals` is npos and substr takes the whole argument. Only the first '=' splits,
    // so a value may contain more of them: "--output=a=b.png" names the file a=b.png.
    const std::optional<std::string> name = AsciiOf(TextView(argument).substr(0, equals));
    if (!name) {
      error = "unknown option " + PrintableOf(argument);
      return false;
    }
    if (*name == "-h" || *name == "--help") {
      // The loop goes on, so a bad option after --help is still reported as an error.
      options.showHelp = true;
      continue;
    }
    Text value;
    if (equals != Text::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // Takes the next argument whatever it looks like, even one that begins with '-', and the
      // increment keeps the loop from visiting it again.
      value = arguments[++i];
    } else {
      error = "option " + *name + " needs a value";
      return false;
    }
    if (!ApplyOption(*name, value, options, error)) return false;
  }
  // Stands before the checks for the file, time and output, so that --help works alone.
  if (options.showHelp) return true;
  if (positional.size() != 2) {
    // In the second case there are at least three positional arguments, so positional[2] exists.
    error = positional.size() < 2 ? "expected a subtitle file and a time"
                                  : "unexpected argument '" + PrintableOf(positional[2]) + "'";
    return false;
  }
  options.subtitlePath = positional[0];
  if (!ParseTimeMs(positional[1], options.timeMs)) {
    error =
        "bad time '" + PrintableOf(positional[1]) + "': expected seconds, m:ss, h:mm:ss.fff or Nms";
    return false;
  }
  if (options.outputPath.empty()) {
    error = "no output file: give -o out.png";
    return false;
  }
  return true;
}

bool ParseTimeMs(TextView text, std::uint32_t& timeMs) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t value = 0;
  // Text of just "ms" is too short for this branch and fails below as seconds without digits.
  if (text.size() > 2 && text.substr(text.size() - 2) == ZT("ms")) {
    // Ten digits are enough for 4294967295, the largest result; greater ten-digit numbers are
    // caught by kMax.
    if (!ParseDigits(text.substr(0, text.size() - 2), 10, value) || value > kMax) return false;
    timeMs = static_cast<std::uint32_t>(value);
    return true;
  }

  // Seconds with an optional fraction, after up to two "n:" fields.
  std::size_t fieldCount = 0;
  std::uint64_t fields[3] = {};
  std::size_t start = 0;
  TextView seconds;
  while (true) {
    const std::size_t colon = text.find(':', start);
    if (colon == TextView::npos) {
      seconds = text.substr(start);
      break;
    }
    // The count is tested first, so a third colon is refused before anything is parsed. For
    // "1:02:03.5" the fields become 1 and 2, and "03.5" is left as the seconds.
    if (fieldCount == 2 || !ParseDigits(text.substr(start, colon - start), 6, fields[fieldCount]))
      return false;
    ++fieldCount;
    start = colon + 1;
  }
  std::size_t point = seconds.find_first_of(ZT(".,"));
  std::uint64_t wholeSeconds = 0;
  // There must be digits on both sides of the point: ".5" fails here and "5." at the fraction.
  if (!ParseDigits(seconds.substr(0, point), 9, wholeSeconds)) return false;
  std::uint64_t fractionMs = 0;
  if (point != TextView::npos) {
    const TextView fraction = seconds.substr(point + 1);
    std::uint64_t digits = 0;
    if (!ParseDigits(fraction, 9, digits)) return false;
    fractionMs = digits;
    // Brings the fraction to exactly three digits: "5" is padded to 500, and "0625" is cut to 62,
    // not rounded. Only one of the two loops runs.
    for (std::size_t n = fraction.size(); n < 3; ++n) fractionMs *= 10;
    for (std::size_t n = fraction.size(); n > 3; --n) fractionMs /= 10;
  }
  // Fields after the first are bounded by the field before them.
  if (fieldCount > 0 && wholeSeconds >= 60) return false;
  if (fieldCount == 2 && fields[1] >= 60) return false;
  std::uint64_t totalSeconds = wholeSeconds;
  if (fieldCount == 1) totalSeconds += fields[0] * 60;
  // With two fields the first is hours: 1:02:03.5 is 3600 + 120 + 3 = 3723 seconds, or 3723500 ms.
  if (fieldCount == 2) totalSeconds += fields[0] * 3600 + fields[1] * 60;
  value = totalSeconds * 1000 + fractionMs;
  // The digit limits keep the sum well inside 64 bits, so one test at the end is enough. The
  // latest time that passes is 1193:02:47.295.
  if (value > kMax) return false;
  timeMs = static_cast<std::uint32_t>(value);
  return true;
}

std::string FormatTimeMs(std::uint32_t timeMs) {
  char buffer[32];
  // Hours are neither padded nor wrapped: 3723500 gives 1:02:03.500. The longest result has 14
  // characters, and ParseTimeMs can read it back.
  std::snprintf(buffer, sizeof(buffer), "%u:%02u:%02u.%03u", timeMs / 3600000, timeMs / 60000 % 60,
                timeMs / 1000 % 60, timeMs % 1000);
  return buffer;
}

bool ParseColour(TextView text, std::uint32_t& colour) {
  // The '#' is optional here, although --background takes a value without it for a file name.
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() != 6) return false;
  std::uint32_t rgb = 0;
  for (TextUnit unit : text) {
    const int digit = HexDigit(unit);
    if (digit < 0) return false;
    rgb = rgb << 4 | static_cast<std::uint32_t>(digit);
  }
  const std::uint32_t red = rgb >> 16, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
  // Swaps red and blue, leaving red in the low byte as in a Windows COLORREF: #FF8000 becomes
  // 0x0080FF.
  colour = blue << 16 | green << 8 | red;
  return true;
}

bool ParseVideoSize(TextView text, int& width, int& height) {
  // Splits at the first x; in "640x480x2" the second part is then "480x2", which is not a number
  // and is refused.
  const std::size_t x = text.find_first_of(ZT("xX"));
  if (x == TextView::npos) return false;
  std::int32_t w = 0, h = 0;
  if (!ParseNumberIn(text.substr(0, x), kMinVideoSide, kMaxVideoSide, w) ||
      !ParseNumberIn(text.substr(x + 1), kMinVideoSide, kMaxVideoSide, h))
    return false;
  // Written only after both sides have passed, so a bad height does not leave a new width behind.
  width = w;
  height = h;
  return true;
}

std::string PrintableOf(TextView text) {
  // Control characters become '?', so a newline or escape in a file name cannot disturb the
  // message it appears in. Other characters are kept and come out as UTF-8.
  Text printable(text);
  for (TextUnit& unit : printable)
    if (unit < 0x20 || unit == 0x7F) unit = '?';
  return TextToUtf8(printable);
}

std::string PreviewUsage() {
  // The limits and defaults are typed out in this text, so a change to the checks in ApplyOption
  // or to the picture limits has to be repeated here.
  return "usage: zorvi_preview <subtitle file> <time> -o <out.png> [options]\n"
         "  draws the subtitle due at <time> over a picture, as the filter would show it\n"
         "  <time>              seconds, m:ss, h:mm:ss.fff or Nms\n"
         "  -o, --output FILE   the PNG to write\n"
         "  --size WxH          picture size (default 1280x720)\n"
         "  --font NAME         font face\n"
         "  --height N          font size, per mille of the picture height (5 to 500)\n"
         "  --colour #RRGGBB    text colour (entries with a colour of their own keep it)\n"
         "  --effect E          plain, outline or shadow\n"
         "  --opacity N         0 to 255\n"
         "  --position P        top or bottom\n"
         "  --margin N          distance from that edge, per mille of the height (0 to 500)\n"
         "  --background B      #RRGGBB or a PNG, JPEG, BMP, GIF or TIFF file of at most\n"
         "                      16384 pixels a side and 64 megapixels (default #303840)\n"
         "  anything not given comes from the stored settings\n";
}

}  // namespace zorvi
