#include "subtitle/embedded_text.h"

#include <gtest/gtest.h>

#include <string>

#include "subtitle/subtitle_entry.h"
#include "tests/support/test_files.h"

namespace zorvi {
namespace {

using test::T;
using test::Utf8;

struct SampleCase {
  const char* name;
  std::string bytes;
  bool isSsa;
  int fields;
  const char* text;
  std::int32_t colour;
};

class EmbeddedSampleTextTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(EmbeddedSampleTextTest, MakesTheShownText) {
  const SampleCase& c = GetParam();
  std::int32_t colour = kNoColour;
  const Text text = EmbeddedSampleText(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                       c.bytes.size(), c.isSsa, c.fields, colour);
  EXPECT_EQ(Utf8(text), c.text);
  EXPECT_EQ(colour, c.colour);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, EmbeddedSampleTextTest,
    ::testing::Values(
        SampleCase{"Utf8Plain", "Hello", false, 0, "Hello", kNoColour},
        SampleCase{"Utf8Trimmed", " \r\n\xE4\xBD\xA0\xE5\xA5\xBD \n", false, 0,
                   "\xE4\xBD\xA0\xE5\xA5\xBD", kNoColour},
        SampleCase{"Utf8TagsKept", "<i>x</i>", false, 0, "<i>x</i>", kNoColour},
        SampleCase{"SpacesOnly", "   \t ", false, 0, "", kNoColour},
        SampleCase{"AssEightFields", "1,0,Default,,0,0,0,,Hi\\NThere", true, 9, "Hi\nThere",
                   kNoColour},
        SampleCase{"AssTextKeepsCommas", "1,0,Default,,0,0,0,,a, b, c", true, 9, "a, b, c",
                   kNoColour},
        SampleCase{"AssLeadingColour", "1,0,Default,,0,0,0,,{\\c&H0000FF&}Hi", true, 9, "Hi",
                   0x0000FF},
        SampleCase{"Ass2NeedsNineCommas", "1,0,Default,,0,0,0,,Hi", true, 10, "", kNoColour},
        SampleCase{"Ass2NineCommas", "1,0,0,Default,,0,0,0,,Hi", true, 10, "Hi", kNoColour},
        SampleCase{"TooFewFieldsCountIsEmpty", "a,b", true, 1, "", kNoColour},
        SampleCase{"InvalidUtf8KeepsDecodedPart", "ok\xC0\xAF", false, 0, "ok", kNoColour}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvi
