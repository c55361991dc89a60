// Trace lines as both platforms write them: the prefix, the detail, the result
// as eight hex digits, and a line cut short that still ends in its line end
// without running past its buffer.
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_files.h"

namespace zorvi::platform {
namespace {

using test::T;

Text Formatted(TextView what, TextView detail) {
  TextUnit line[kMaxTraceUnits];
  const std::size_t length = FormatTrace(what, detail, line);
  return Text(line, length);
}

Text FormattedResult(TextView what, std::int32_t result) {
  TextUnit line[kMaxTraceUnits];
  const std::size_t length = FormatTraceResult(what, result, line);
  return Text(line, length);
}

TEST(TraceTest, LinesCarryTheirDetailOrResult) {
  EXPECT_EQ(Formatted(T("load: no subtitle entries"), T("a.srt")),
            T("Zorvi: load: no subtitle entries: a.srt\n"));
  EXPECT_EQ(Formatted(T("renderer link: no renderer"), {}),
            T("Zorvi: renderer link: no renderer\n"));
  EXPECT_EQ(FormattedResult(T("refused"), static_cast<std::int32_t>(0x80004001)),
            T("Zorvi: refused (0x80004001)\n"));
  EXPECT_EQ(FormattedResult(T("code"), 0x2A), T("Zorvi: code (0x0000002A)\n"));
}

TEST(TraceTest, LongLinesAreCutAndStillEnd) {
  const Text longPath(3 * kMaxTraceUnits, ZT('x'));
  const Text line = Formatted(T("load: no subtitle entries"), longPath);
  EXPECT_EQ(line.size(), kMaxTraceUnits - 1);
  EXPECT_EQ(line.back(), ZT('\n'));
  EXPECT_EQ(line.rfind(T("Zorvi: load: no subtitle entries: xxx"), 0), 0u);
  const Text result = FormattedResult(longPath, -1);
  EXPECT_EQ(result.size(), kMaxTraceUnits - 1);
  EXPECT_EQ(result.back(), ZT('\n'));
}

}  // namespace
}  // namespace zorvi::platform
