#include "subtitle/bounded_text.h"

namespace zorvi {
namespace {

bool IsHighSurrogate(TextUnit unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(TextUnit unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::size_t BoundedPrefixLength(TextView text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  // Cutting between a high and a low surrogate would leave half a character.
  if (limit > 0 && IsHighSurrogate(text[limit - 1]) && IsLowSurrogate(text[limit]))
    return limit - 1;
  return limit;
}

bool TruncateAtCharacterBoundary(Text& text, std::size_t limit) {
  const std::size_t kept = BoundedPrefixLength(text, limit);
  if (kept == text.size()) return false;
  text.resize(kept);
  return true;
}

bool AppendBounded(Text& text, TextView more, std::size_t limit) {
  const std::size_t room = text.size() < limit ? limit - text.size() : 0;
  const std::size_t taken = BoundedPrefixLength(more, room);
  text.append(more.data(), taken);
  return taken == more.size();
}

bool AppendLineBounded(Text& text, TextView line, std::size_t limit) {
  if (text.size() >= limit) return false;
  const std::size_t taken = BoundedPrefixLength(line, limit - text.size() - 1);
  if (taken == 0 && !line.empty()) return false;
  // Room first: without memory for it the text stays as it was, with no
  // break left dangling.
  text.reserve(text.size() + 1 + taken);
  text += u'\n';
  text.append(line.data(), taken);
  return taken == line.size();
}

}  // namespace zorvi
