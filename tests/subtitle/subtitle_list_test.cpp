/*
 * Checks an ordered list of subtitle entries that is filled in two ways: one entry at a time, as
 * an embedded stream does, or from a whole text or file at once. Both ways end in one sequence
 * sorted by start time, which FindEntryAt searches for the entry due at a clock time and for its
 * fade state. Lookup, merging and dropping are tested on entries built by hand; loading is tested
 * on data files, by count, order and selected entries. The failure tests load a good file first,
 * so that entries wrongly left behind would show.
 */
#include "subtitle/subtitle_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zorvi {
namespace {

using test::CTempDirectory;
using test::DataPath;
using test::T;
using test::Utf8;

// The fields not set here keep the defaults of SubtitleEntry; a test that needs a colour, weight
// or place sets it afterwards. Start and end are not checked against each other, which lets a case
// build an entry that ends before it starts.
SubtitleEntry MakeEntry(std::uint32_t start, std::uint32_t end, const std::string& text = "") {
  SubtitleEntry entry;
  entry.start = start;
  entry.end = end;
  entry.text = T(text);
  return entry;
}

// Fills the list through the public path an embedded stream takes.
void Fill(SubtitleList& list, const std::vector<SubtitleEntry>& entries) {
  // Entries with the same times would merge here and shift the indices a case expects, so each
  // lookup case gives its entries different times.
  for (const SubtitleEntry& entry : entries) list.InsertOrMerge(entry);
}

// The texts come in list order, so one comparison checks count, order and merged content together.
std::vector<std::string> Texts(const SubtitleList& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count(); ++i) texts.push_back(Utf8(list.Entry(i).text));
  return texts;
}

TEST(KindFromPathTest, LooksAtTheLastDotOnly) {
  struct Case {
    const char* path;
    SubtitleFileKind kind;
  };
  // The part from the last dot to the end must equal a known extension, in any letter case.
  // "movie.srt.bak" therefore counts as .bak, and in "d.x/e" the dot belongs to the folder, so
  // what follows it matches nothing. A name that is only an extension, ".srt", still counts.
  const Case kCases[] = {
      {"a.SRT", SubtitleFileKind::kSrt},           {"b.Ass", SubtitleFileKind::kSsa},
      {"b.ssa", SubtitleFileKind::kSsa},           {"c.txt", SubtitleFileKind::kOther},
      {"nodot", SubtitleFileKind::kOther},         {"d.x\\e", SubtitleFileKind::kOther},
      {"d.x/e", SubtitleFileKind::kOther},         {"movie.", SubtitleFileKind::kOther},
      {"movie.srt.bak", SubtitleFileKind::kOther}, {".srt", SubtitleFileKind::kSrt},
      {"x.srtx", SubtitleFileKind::kOther},        {"", SubtitleFileKind::kOther},
  };
  for (const Case& c : kCases) EXPECT_EQ(KindFromPath(T(c.path)), c.kind) << c.path;
}

// The table the loader, discovery and the input pin share.
TEST(SubtitleFormatsTest, OneRowPerFormat) {
  // Collected over the rows in table order, so the final comparison fixes the order of the
  // extensions as well as their set.
  std::vector<Text> extensions;
  int subtypes = 0;
  for (const SubtitleFormat& format : SubtitleFormats()) {
    for (TextView extension : format.extensions) {
      extensions.emplace_back(extension);
      // Goes round trip: the extension a row lists must lead KindFromPath back to the kind of that
      // same row.
      EXPECT_EQ(KindFromPath(T("film") + Text(extension)), format.kind) << format.name;
    }
    subtypes += static_cast<int>(format.subtypes.size());
    // A format with files has a reader; one without files is only ever embedded.
    EXPECT_EQ(format.reader.read != nullptr, !format.extensions.empty()) << format.name;
    EXPECT_EQ(format.reader.count != nullptr, !format.extensions.empty()) << format.name;
  }
  EXPECT_EQ(extensions, (std::vector<Text>{T(".srt"), T(".ssa"), T(".ass")}));
  // The sum over all rows. Adding a subtype to the table means raising this number too.
  EXPECT_EQ(subtypes, 5);
  EXPECT_STREQ(FormatOfKind(SubtitleFileKind::kSrt).name, "SubRip");
  EXPECT_STREQ(FormatOfKind(SubtitleFileKind::kSsa).name, "SubStation Alpha");
  EXPECT_STREQ(FormatOfKind(SubtitleFileKind::kOther).name, "SubRip");  // read as SubRip
}

TEST(FindEntryAtTest, FindsTheEntryDueAndItsFadeState) {
  // The time is signed and 64 bits wide because a positive delay can put the clock before zero.
  // The window is the fade length in milliseconds, with 0 for no fades, and an index of -1 means
  // that no entry is due.
  struct Query {
    std::int64_t time;
    std::uint32_t window;
    int index;
    FadeState fade;
  };
  struct Case {
    const char* name;
    std::vector<SubtitleEntry> entries;
    std::vector<Query> queries;
  };
  // An entry is due from its start up to, but not including, its end. A window widens this on both
  // sides: 5000 to 8000 with a window of 300 is fading in from 4700, shown in full from 5000,
  // fading out from 8000 to 8299, and gone at 8300. When two entries overlap, the one that started
  // later is found, as at 1800 in the second case.
  const Case kCases[] = {
      {"empty", {}, {{0, 0, -1, kFadeNone}, {5000, 300, -1, kFadeNone}}},
      {"overlapping",
       {MakeEntry(1000, 2000), MakeEntry(1800, 3000)},
       {{1500, 0, 0, kFadeNone},
        {1800, 0, 1, kFadeNone},
        {1900, 0, 1, kFadeNone},
        {2500, 0, 1, kFadeNone},
        {3000, 0, -1, kFadeNone},
        {999, 0, -1, kFadeNone}}},
      // Only the entries around the time are looked at.
      {"long entry hidden by a later one",
       {MakeEntry(0, 10000), MakeEntry(2000, 3000)},
       {{5000, 0, -1, kFadeNone}, {1000, 0, 0, kFadeNone}}},
      {"single with fades",
       {MakeEntry(5000, 8000)},
       {{6000, 0, 0, kFadeNone},
        {6000, 300, 0, kFadeNone},
        {4700, 300, 0, kFadeIn},
        {4699, 300, -1, kFadeNone},
        {4700, 0, -1, kFadeNone},
        {8000, 300, 0, kFadeOut},
        {8299, 300, 0, kFadeOut},
        {8300, 300, -1, kFadeNone},
        {8000, 0, -1, kFadeNone}}},
      // Fading in the next one wins over fading out the previous one.
      {"fade in before fade out",
       {MakeEntry(0, 1000), MakeEntry(1200, 2000)},
       {{1000, 300, 1, kFadeIn}, {1199, 300, 1, kFadeIn}, {1000, 100, 0, kFadeOut}}},
      {"starts soon after zero", {MakeEntry(100, 400)}, {{0, 300, 0, kFadeIn}}},
      // Before 0 (a delay not yet passed) every entry is still to come.
      {"before zero",
       {MakeEntry(0, 1000), MakeEntry(2000, 3000)},
       {{-1, 0, -1, kFadeNone},
        {-5000, 300, -1, kFadeNone},
        {-300, 300, 0, kFadeIn},
        {-301, 300, -1, kFadeNone},
        {0, 0, 0, kFadeNone}}},
      {"ended entry never found",
       {MakeEntry(3000, 3000), MakeEntry(4000, 2000)},
       {{3000, 0, -1, kFadeNone}, {4000, 0, -1, kFadeNone}, {3500, 0, -1, kFadeNone}}},
      // Sums with the window must not wrap at the end of the 32-bit range.
      {"end of time range",
       {MakeEntry(0xFFFFFF00u, 0xFFFFFFF0u)},
       {{0xFFFFFE00u, 300, 0, kFadeIn},
        {0xFFFFFFF5u, 300, 0, kFadeOut},
        {0xFFFFFFFFu, 300, 0, kFadeOut},
        {0xFFFFFF80u, 0, 0, kFadeNone}}},
      {"starts at the last millisecond",
       {MakeEntry(0xFFFFFFFFu, 0xFFFFFFFFu)},
       {{0xFFFFFF00u, 300, 0, kFadeIn}, {0xFFFFFF00u, 0, -1, kFadeNone}}},
  };
  for (const Case& c : kCases) {
    // A new list for each case, since entries left from the case before would change the indices.
    SubtitleList list;
    Fill(list, c.entries);
    for (const Query& q : c.queries) {
      const EntryMatch match = list.FindEntryAt(q.time, q.window);
      EXPECT_EQ(match.index, q.index) << c.name << " at " << q.time << " window " << q.window;
      EXPECT_EQ(match.fade, q.fade) << c.name << " at " << q.time << " window " << q.window;
    }
  }
}

// Entry i runs from i * 100 to i * 100 + 50, leaving a gap of 50 ms before the next. Entry 3 is
// thus found at 349, its last millisecond, and nothing is found at 350. Asking for all 1000 covers
// both ends of the list and every position the search can land on.
TEST(FindEntryAtTest, FindsEachOfManyEntries) {
  SubtitleList list;
  for (std::uint32_t i = 0; i < 1000; ++i) list.InsertOrMerge(MakeEntry(i * 100, i * 100 + 50));
  for (std::uint32_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(list.FindEntryAt(i * 100 + 49, 0).index, static_cast<int>(i));
    EXPECT_EQ(list.FindEntryAt(i * 100 + 50, 0).index, -1);
  }
}

TEST(InsertOrMergeTest, MergesSameTimesAndInsertsBeforeEqualStarts) {
  SubtitleList list;
  // The result is the index at which the entry now stands, whether it was inserted or merged.
  EXPECT_EQ(list.InsertOrMerge(MakeEntry(2000, 3000, "a")), 0);
  SubtitleEntry coloured = MakeEntry(2000, 3000, "b");
  coloured.colour = 0x0000FF;
  coloured.bold = 1;
  // The same start and end are enough to merge here: a different colour or weight does not keep
  // the two apart.
  EXPECT_EQ(list.InsertOrMerge(coloured), 0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Entry(0).text, T("a\nb"));
  EXPECT_EQ(list.Entry(0).colour, kNoColour);  // the first entry's look stays
  EXPECT_EQ(list.Entry(0).bold, 0);

  // The start is the same but the end differs, so this is a new entry, and it goes in front of
  // "a\nb".
  EXPECT_EQ(list.InsertOrMerge(MakeEntry(2000, 2500, "c")), 0);
  EXPECT_EQ(list.InsertOrMerge(MakeEntry(5000, 6000, "e")), 2);
  EXPECT_EQ(list.InsertOrMerge(MakeEntry(1000, 9000, "0")), 0);
  EXPECT_EQ(list.InsertOrMerge(MakeEntry(4000, 4100, "d")), 3);
  // Merging looks only at the first entry with the same start.
  EXPECT_EQ(list.InsertOrMerge(MakeEntry(2000, 3000, "x")), 1);
  // "x" has the times of "a\nb", yet it stands alone: the first entry starting at 2000 was "c",
  // which ends at 2500, so there was no match and "x" went in before it.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"0", "x", "c", "a\nb", "d", "e"}));
}

TEST(AddEntryTest, DropsWhatEndedByTheDeadlineThenInsertsOrMerges) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> deadline;  // none: nothing is dropped
    SubtitleEntry added;
    std::vector<std::string> texts;
  };
  const std::vector<SubtitleEntry> initial = {MakeEntry(1000, 5000, "A"),
                                              MakeEntry(4000, 6000, "B")};
  // An entry goes when its end is at or before the deadline. "A" ends at 5000, so a deadline of
  // 5000 drops it and 4999 keeps it. "B" ends at 6000 and survives both.
  const Case kCases[] = {
      {"drop then insert before", 5000, MakeEntry(3000, 7000, "N"), {"N", "B"}},
      {"drop then append", 5000, MakeEntry(8000, 9000, "N"), {"B", "N"}},
      {"ends after the deadline stay", 4999, MakeEntry(8000, 9000, "N"), {"A", "B", "N"}},
      {"no deadline drops nothing", std::nullopt, MakeEntry(3000, 7000, "N"), {"A", "N", "B"}},
      {"all ended", 6000, MakeEntry(7000, 8000, "N"), {"N"}},
      {"merge", std::nullopt, MakeEntry(4000, 6000, "M"), {"A", "B\nM"}},
      {"drop then merge", 5000, MakeEntry(4000, 6000, "M"), {"B\nM"}},
  };
  for (const Case& c : kCases) {
    SubtitleList list;
    for (const SubtitleEntry& entry : initial) list.AddEntry(entry);
    // The drop runs before the add, so an entry is merged or placed among the survivors only. In
    // "drop then merge", "A" is gone by the time "M" joins "B".
    if (c.deadline) list.DropEndedBy(*c.deadline);
    list.AddEntry(c.added);
    EXPECT_EQ(Texts(list), c.texts) << c.name;
  }
}

// Entries of the same times at different places are two entries: a sign at
// the top does not join the line at the bottom.
TEST(AddEntryTest, MergesOnlyEntriesOfTheSamePlace) {
  SubtitleList list;
  list.AddEntry(MakeEntry(1000, 2000, "bottom"));
  list.AddEntry(MakeEntry(1000, 2000, "more"));
  SubtitleEntry sign = MakeEntry(1000, 2000, "sign");
  sign.alignment = 8;
  list.AddEntry(sign);
  SubtitleEntry raised = MakeEntry(1000, 2000, "raised");
  raised.marginV = 100;
  list.AddEntry(raised);
  // "more" shares times and place with "bottom" and joins it. The other two differ in alignment or
  // margin, and each goes in before the entries with an equal start, so the last one added comes
  // first.
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"raised", "sign", "bottom\nmore"}));
}

// A stream that sends the same times again and again (a million samples once
// made one entry of 24 MB) fills one entry up to the ceiling and no further.
TEST(AddEntryTest, MergesStopAtTheCeilingOfAnEntrysText) {
  SubtitleList list;
  const std::string line(100, 'x');
  list.AddEntry(MakeEntry(1000, 2000, line));
  // Each merge adds a break and 100 units, so without a ceiling the text would reach 100 + 100 *
  // 101 = 10200 units. The ceiling must stay below that for this loop to reach it; a higher one
  // needs more rounds.
  for (int i = 0; i < 100; ++i) list.AddEntry(MakeEntry(1000, 2000, line));
  ASSERT_EQ(list.Count(), 1);
  const Text& text = list.Entry(0).text;
  // The text ends exactly at the ceiling, so the last line is cut to fit and not left out whole. A
  // ceiling that is a multiple of 101 would leave room for a break alone, and this check and the
  // next could not both hold.
  EXPECT_EQ(text.size(), kMaxEntryTextUnits);
  EXPECT_NE(text.back(), u'\n') << "no break without a line after it";
  list.AddEntry(MakeEntry(1000, 2000, line));
  EXPECT_EQ(list.Entry(0).text.size(), kMaxEntryTextUnits);
}

// "old" ended long before "new" starts and still stays: adding does not drop anything by itself,
// only DropEndedBy does.
TEST(AddEntryTest, WithoutADeadlineNeverDrops) {
  SubtitleList list;
  list.AddEntry(MakeEntry(0, 1, "old"));
  list.AddEntry(MakeEntry(5000, 6000, "new"));
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"old", "new"}));
}

TEST(ParseTextTest, SortsByStart) {
  SubtitleList list;
  // The blocks carry no sequence numbers, so the reader must find entries by their time lines.
  // Kind kOther is read as SubRip.
  const int count = list.ParseText(T("00:00:05,000 --> 00:00:06,000\nlate\n\n"
                                     "00:00:01,000 --> 00:00:02,000\nearly\n\n"
                                     "00:00:03,000 --> 00:00:04,000\nmiddle\n"),
                                   SubtitleFileKind::kOther);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"early", "middle", "late"}));
  // Kind SSA takes the other reader; the SubRip entries are gone.
  EXPECT_EQ(list.ParseText(T("00:00:01,000 --> 00:00:02,000\nx\n"), SubtitleFileKind::kSsa), 0);
  // A parse that finds nothing still replaces what the list held.
  EXPECT_EQ(list.Count(), 0);
}

// Times are in milliseconds. The colour has red in its low byte, so 0x0000FF is red, and kNoColour
// stands for text that sets none.
struct EntryExpectation {
  std::uint32_t start;
  std::uint32_t end;
  std::int32_t colour;
  bool bold;
  bool italic;
  const char* text;
};

// First and last refer to the list after sorting by start, not to the order in the file.
struct FileExpectation {
  const char* name;
  int count;
  EntryExpectation first;
  EntryExpectation last;
};

// Uses EXPECT throughout, so one run reports each field that differs, with the file and position
// named in the message.
void ExpectEntry(const SubtitleEntry& entry, const EntryExpectation& expected,
                 const std::string& where) {
  EXPECT_EQ(entry.start, expected.start) << where;
  EXPECT_EQ(entry.end, expected.end) << where;
  EXPECT_EQ(entry.colour, expected.colour) << where;
  // The entry keeps bold and italic as numbers, so they are compared as zero or not zero.
  EXPECT_EQ(entry.bold != 0, expected.bold) << where;
  EXPECT_EQ(entry.italic != 0, expected.italic) << where;
  EXPECT_EQ(Utf8(entry.text), expected.text) << where;
}

class LoadFileTest : public ::testing::TestWithParam<FileExpectation> {};

TEST_P(LoadFileTest, LoadsEveryEntryOfTheFile) {
  const FileExpectation& file = GetParam();
  SubtitleList list;
  // These two checks are ASSERTs because the lines below index the first and last entry, which
  // must exist.
  ASSERT_EQ(list.LoadFile(DataPath(file.name)), file.count);
  ASSERT_EQ(list.Count(), file.count);
  ExpectEntry(list.Entry(0), file.first, std::string(file.name) + " first");
  ExpectEntry(list.Entry(file.count - 1), file.last, std::string(file.name) + " last");
  // Equal starts are allowed; only a step backwards in time fails.
  for (int i = 1; i < list.Count(); ++i) EXPECT_LE(list.Entry(i - 1).start, list.Entry(i).start);
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, LoadFileTest,
    ::testing::Values(
        FileExpectation{"utf16le_bom.srt",
                        3,
                        {1000, 3500, 0x0000FF, false, false, "你好，世界\nHello, world"},
                        {62500, 65000, kNoColour, true, false, "最后一条"}},
        FileExpectation{"utf8_bom.srt",
                        3,
                        {500, 2000, kNoColour, false, true, "Café au lait"},
                        {5000, 7000, kNoColour, true, true, "Ünïcödé 😀"}},
        FileExpectation{"utf8_plain.srt",
                        2,
                        {10000, 12000, kNoColour, false, false, "没有字节顺序标记的 UTF-8"},
                        {12500, 15000, 0x00FF00, false, false, "绿色的文字"}},
        FileExpectation{"cr_only.srt",
                        2,
                        {1000, 2000, kNoColour, false, false, "Line one\nLine two"},
                        {3000, 4000, kNoColour, false, false, "Third"}},
        FileExpectation{"mixed_endings.srt",
                        3,
                        {1000, 2000, kNoColour, false, false, "A\nB"},
                        {5000, 6000, kNoColour, false, false, "D"}},
        FileExpectation{"no_trailing_blank.srt",
                        2,
                        {1000, 2000, kNoColour, false, false, "First"},
                        {2500, 4000, kNoColour, false, false, "Second and last"}},
        FileExpectation{"styles_v4plus.ass",
                        5,
                        {1000, 3500, 0x00FFFF, false, false, "黄色的第一句, 带逗号"},
                        {60500, 62250, kNoColour, false, false, "\n最后 A B"}},
        FileExpectation{"v4.ssa",
                        3,
                        {1000, 3500, kNoColour, false, false, "Hello, world"},
                        {8000, 10000, kNoColour, false, false, "The end"}},
        FileExpectation{"samples/night_market.chs.srt",
                        20,
                        {1200, 3800, kNoColour, false, false, "下雨了，夜市还开着吗？"},
                        {73000, 76000, kNoColour, false, false, "—— 完 ——"}},
        FileExpectation{
            "samples/night_market.en.srt",
            20,
            {1200, 3800, kNoColour, false, false, "Is the night market still open in this rain?"},
            {73000, 76000, kNoColour, false, false, "- The End -"}},
        FileExpectation{"samples/night_market.bilingual.ass",
                        20,
                        {1200, 3800, kNoColour, false, false,
                         "下雨了，夜市还开着吗？\nIs the night market still open in this rain?"},
                        {73000, 76000, kNoColour, false, false, "—— 完 ——\n- The End -"}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in a test name, so "v4.ssa"
      // becomes "v4_ssa". Names must also differ from each other: two files that differ only in
      // punctuation would collide. The cast is needed because isalnum is undefined for a negative
      // char.
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(LoadFileTest, MiddleEntriesOfTheDataFiles) {
  SubtitleList list;
  ASSERT_EQ(list.LoadFile(DataPath("styles_v4plus.ass")), 5);
  EXPECT_EQ(list.Entry(1).start, 2000u);  // out of order in the file
  EXPECT_EQ(list.Entry(1).text, T("乱序的一句"));
  EXPECT_EQ(list.Entry(2).text, T("第一行\n第二行"));
  EXPECT_EQ(list.Entry(3).text, T("斜体和红色"));
  EXPECT_EQ(list.Entry(3).colour, kNoColour);  // a colour block further in does nothing
  // The same list is used again: each load replaces the entries of the one before, so the count is
  // 3 and not 8.
  ASSERT_EQ(list.LoadFile(DataPath("v4.ssa")), 3);
  // Blue, as the high byte of the three holds blue.
  EXPECT_EQ(list.Entry(1).colour, 0xFF0000);
  EXPECT_EQ(list.Entry(1).text, T("Blue line\nsecond"));
  ASSERT_EQ(list.LoadFile(DataPath("mixed_endings.srt")), 3);
  EXPECT_EQ(list.Entry(1).start, 3500u);
  EXPECT_EQ(list.Entry(1).end, 4250u);
  EXPECT_EQ(list.Entry(1).text, T("C"));
}

// A big file that occupies no disk space.
void MakeSparseFile(const Text& path, std::uint64_t size) {
#if defined(_WIN32)
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // ASSERT returns from the function it stands in, which is why this helper must return void.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(size);
  // Moving the pointer does not change the size; SetEndOfFile then puts the end of the file where
  // the pointer stands. Both calls are needed, in this order.
  EXPECT_TRUE(SetFilePointerEx(file, distance, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
#else
  const int fd = open(Utf8(path).c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Growing a file with ftruncate writes no data: the added range reads as zeros.
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  close(fd);
#endif
}

// Every failure leaves the list empty with the selection invalid, whatever it held before.
class LoadFileFailureTest : public ::testing::Test {
 protected:
  void ExpectLoadFails(const Text& path) {
    SubtitleList list;
    // The list must hold entries before the load under test. With an empty list, a failed load
    // that left the old entries in place would pass unnoticed.
    ASSERT_EQ(list.LoadFile(DataPath("utf8_plain.srt")), 2);
    EXPECT_EQ(list.LoadFile(path), 0) << Utf8(path);
    EXPECT_EQ(list.Count(), 0) << Utf8(path);
  }
  CTempDirectory dir_;
};

TEST_F(LoadFileFailureTest, UnreadableOrEntrylessFilesGiveZero) {
  ExpectLoadFails(dir_.PathOf("missing.srt"));
  ExpectLoadFails(dir_.Write("empty.srt", ""));
  ExpectLoadFails(dir_.MakeSubdirectory("folder.srt"));
  ExpectLoadFails(dir_.Write("noentries.srt", "Just some text\nwithout times\n"));
  ExpectLoadFails(dir_.Write("noevents.ass", "[Script Info]\nTitle: x\n"));
  // The length is given because the first byte is zero; without it the string would end there and
  // the file would be empty.
  ExpectLoadFails(dir_.Write("binary.srt", std::string("\x00\x01\x02\xFF\xFE\x80", 6)));
  // A byte order mark with nothing after it: the file is not empty, but its text is.
  ExpectLoadFails(dir_.Write("bom.srt", "\xEF\xBB\xBF"));
  ExpectLoadFails(Text());
}

TEST_F(LoadFileFailureTest, FilesOfAGibibyteOrMoreAreRefused) {
  const Text exact = dir_.PathOf("exact.srt");
  // Exactly 2^30 bytes, the smallest size refused, so this fixes the limit as inclusive.
  MakeSparseFile(exact, std::uint64_t{1} << 30);
  ExpectLoadFails(exact);
  // Only the low half of this size is small; a reader that looked only at it would map 1 byte.
  const Text huge = dir_.PathOf("huge.srt");
  // The shift is done on a 64-bit value, since a 32-bit one cannot be shifted by 32.
  MakeSparseFile(huge, (std::uint64_t{1} << 32) + 1);
  ExpectLoadFails(huge);
}

#if defined(_WIN32)
TEST_F(LoadFileFailureTest, FileHeldOpenForWritingIsRefused) {
  const Text path = dir_.Write("busy.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\nBusy\r\n");
  // The writer shares both reading and writing, so its own handle does not forbid a reader. The
  // refusal must come from how LoadFile opens the file, which does not put up with an open writer.
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ExpectLoadFails(path);
  // The handle must be closed before the second load, which would otherwise be refused like the
  // first.
  CloseHandle(writer);
  SubtitleList list;
  EXPECT_EQ(list.LoadFile(path), 1);  // readable again once the writer is gone
}
#endif

TEST(ClearTest, EmptiesTheList) {
  SubtitleList list;
  ASSERT_EQ(list.LoadFile(DataPath("v4.ssa")), 3);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // The first entry of this file runs from 1000 to 3500, so an entry left behind would be found at
  // 1500.
  EXPECT_EQ(list.FindEntryAt(1500, 300).index, -1);
}

}  // namespace
}  // namespace zorvi
