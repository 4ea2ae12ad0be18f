// SPDX-License-Identifier: MIT
#include "log/LineFormat.h"

#include "base/PathDelimiter.h"
#include "base/VisibleText.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tervane {
namespace {

// Builds a fully filled file row; each case below overrides only the cells it checks, so the
// shared tail kCells stays right for every expected line.
LogRow fileRow()
{
    LogRow row;
    row.timestamp = "2024-03-01 00.59.58";
    row.action = "Add";
    row.name = "a.txt";
    row.location = "/w/";
    row.size = "12";
    row.modified = "2024-03-01 00.59.58";
    row.attrs = "0x20";
    row.process = "4321 touch";
    row.kind = EntryKind::File;
    return row;
}

// One textLine case: the name put into the row, the kind that picks the colour, whether colour is
// on, and the exact line expected; name becomes the printed test name.
struct TextCase
{
    const char* name;
    std::string rowName;
    EntryKind kind;
    bool colour;
    std::string expected;
};

class TextLineTest : public ::testing::TestWithParam<TextCase>
{
};

// Only name and kind are replaced, so every expected line is timestamp, action, the name as
// printed, then kCells and the newline.
TEST_P(TextLineTest, MakesOneLine)
{
    LogRow row = fileRow();
    row.name = GetParam().rowName;
    row.kind = GetParam().kind;
    EXPECT_EQ(textLine(row, GetParam().colour), GetParam().expected);
}

// Tab-led tail of every expected line after the name: location, size, modified, attrs and process
// from fileRow, in that column order.
const std::string kCells = "\t/w/\t12\t2024-03-01 00.59.58\t0x20\t4321 touch";

// Control bytes show as backslash escapes such as \t, \n, \r or \x1b, and bytes that are not UTF-8
// pass unchanged. With colour on, the whole line up to the last cell is wrapped in a 24-bit
// foreground escape and a reset, and the newline comes after the reset. The backslash case expects
// doubled backslashes only where the path delimiter is not a backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextLineTest,
    ::testing::Values(
        TextCase{"Plain", "a.txt", EntryKind::File, false, "2024-03-01 00.59.58\tAdd\ta.txt" + kCells + "\n"},
        // A name may hold any byte but "/" and NUL; one change must stay one line and must not drive the
        // terminal.
        TextCase{"ControlCharactersEscaped", "a\tb\nc\rd\x1b[2Je\x7f", EntryKind::File, false,
                 "2024-03-01 00.59.58\tAdd\ta\\tb\\nc\\rd\\x1b[2Je\\x7f" + kCells + "\n"},
        TextCase{"NonUtf8BytesPassThrough", "caf\xe9", EntryKind::File, false,
                 "2024-03-01 00.59.58\tAdd\tcaf\xe9" + kCells + "\n"},
        // Else "a\\nb" and "a<newline>b" would print alike.
        TextCase{"BackslashEscaped", "a\\nb\\", EntryKind::File, false,
                 std::string("2024-03-01 00.59.58\tAdd\t") + (kPathDelimiter == '\\' ? "a\\nb\\" : "a\\\\nb\\\\") +
                     kCells + "\n"},
        TextCase{"BellEscaped", "a\ab", EntryKind::File, false, "2024-03-01 00.59.58\tAdd\ta\\x07b" + kCells + "\n"},
        // U+009B is CSI, as is the byte 0x9B on an 8-bit terminal.
        TextCase{"C1ControlEscapedInEitherForm",
                 "a\xc2\x9b"
                 "2Jb\x9b"
                 "2J",
                 EntryKind::File, false,
                 "2024-03-01 00.59.58\tAdd\ta\\u009b"
                 "2Jb\\x9b"
                 "2J" +
                     kCells + "\n"},
        TextCase{"Utf8TextPassesThrough", "\xc3\xa9\xc2\xa0\xf0\x9f\x93\x81", EntryKind::File, false,
                 "2024-03-01 00.59.58\tAdd\t\xc3\xa9\xc2\xa0\xf0\x9f\x93\x81" + kCells + "\n"},
        TextCase{"FileIsBlue", "a.txt", EntryKind::File, true,
                 "\x1b[38;2;0;0;255m2024-03-01 00.59.58\tAdd\ta.txt" + kCells + "\x1b[0m\n"},
        TextCase{"FolderIsGreen", "a.txt", EntryKind::Folder, true,
                 "\x1b[38;2;0;128;0m2024-03-01 00.59.58\tAdd\ta.txt" + kCells + "\x1b[0m\n"},
        TextCase{"RemovedIsRed", "a.txt", EntryKind::Removed, true,
                 "\x1b[38;2;255;0;0m2024-03-01 00.59.58\tAdd\ta.txt" + kCells + "\x1b[0m\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Each name here once printed like another one of them.
TEST(EscapedTextTest, NoTwoNamesPrintAlike)
{
    // Under a backslash delimiter BackslashEscaped expects backslashes printed as they are, so
    // pairs below such as "a\\\\b" and "a\\b" could not be told apart; the check runs only for
    // other delimiters.
    if (kPathDelimiter == '\\') {
        GTEST_SKIP() << "Windows names hold no control characters, and a backslash only joins the parts of a path";
    }
    // Each pair holds the literal text of an escape beside the byte that escape stands for, e.g.
    // "a\\tb" is backslash and t while "a\tb" holds a tab; both raw C1 forms appear, the lone byte
    // 0x9B and its two-byte UTF-8 encoding.
    const std::vector<std::string> names{"a\\nb",
                                         "a\nb",
                                         "a\\tb",
                                         "a\tb",
                                         "a\\x1bb",
                                         "a\x1b"
                                         "b",
                                         "a\\\\b",
                                         "a\\b",
                                         "\x9b",
                                         "\\x9b",
                                         "\xc2\x9b",
                                         "\\xc2\\x9b"};
    // A repeated visibleText result makes insert report false in .second, so the check fails and
    // prints the clashing text.
    std::set<std::string> printed;
    for (const std::string& name : names) {
        EXPECT_TRUE(printed.insert(visibleText(name)).second) << visibleText(name);
    }
}

// Only four cells are set; the four unset ones (size, modified, attrs, process) still each take a
// tab, so the line ends in four tabs and every column keeps its place.
TEST(TextLineTest, EmptyCellsKeepTheirColumns)
{
    LogRow row;
    row.timestamp = "t";
    row.action = "Remove";
    row.name = "gone";
    row.location = "/w/";
    EXPECT_EQ(textLine(row, false), "t\tRemove\tgone\t/w/\t\t\t\t\n");
}

// A command name is whatever bytes a program chose (prctl): it is escaped as a file name is.
TEST(TextLineTest, ProcessCellIsLastAndEscaped)
{
    // The check takes the line from the last "0x20", the attrs cell, so it shows process follows
    // attrs, has its tab and ESC escaped like a name, and ends the line.
    LogRow row = fileRow();
    row.process = "77 a\tb\x1b";
    const std::string line = textLine(row, false);
    EXPECT_EQ(line.substr(line.rfind("0x20")), "0x20\t77 a\\tb\\x1b\n");
}

// Keys come in the same order as the text columns, the kind is written as lower-case "folder", and
// the line ends in a newline.
TEST(JsonLineTest, HasEveryCellAndTheKind)
{
    LogRow row = fileRow();
    row.kind = EntryKind::Folder;
    row.size = "Folder";
    EXPECT_EQ(jsonLine(row), "{\"timestamp\":\"2024-03-01 00.59.58\",\"action\":\"Add\",\"name\":\"a.txt\","
                             "\"location\":\"/w/\",\"size\":\"Folder\",\"modified\":\"2024-03-01 00.59.58\","
                             "\"attrs\":\"0x20\",\"process\":\"4321 touch\",\"kind\":\"folder\"}\n");
}

struct JsonStringCase
{
    const char* name;
    std::string bytes;
    std::string expected;
};

class JsonStringTest : public ::testing::TestWithParam<JsonStringCase>
{
};

// Out starts empty, so the expected text includes the enclosing quotes that appendJsonString adds
// itself.
TEST_P(JsonStringTest, Escapes)
{
    std::string out;
    appendJsonString(out, GetParam().bytes);
    EXPECT_EQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonStringTest,
    ::testing::Values(JsonStringCase{"Empty", "", "\"\""},
                      JsonStringCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                      JsonStringCase{"ShortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
                      JsonStringCase{"OtherControls", std::string("\x01\x1f\0", 3), "\"\\u0001\\u001f\\u0000\""},
                      JsonStringCase{"DeleteNeedsNoEscape", "\x7f", "\"\x7f\""},
                      JsonStringCase{"ValidUtf8PassesThrough", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x81",
                                     "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\x81\""},
                      // Each byte outside a well-formed sequence becomes U+DC00 + byte, so the name can
                      // be restored exactly (Python: os.fsencode).
                      JsonStringCase{"Latin1Byte", "caf\xe9", "\"caf\\udce9\""},
                      JsonStringCase{"TruncatedSequenceAtEnd", "a\xc3", "\"a\\udcc3\""},
                      JsonStringCase{"TruncatedBeforeAscii", "\xe2\x82z", "\"\\udce2\\udc82z\""},
                      JsonStringCase{"Overlong", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
                      JsonStringCase{"EncodedSurrogate", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
                      JsonStringCase{"AboveUnicode", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
                      JsonStringCase{"LoneContinuation", "\x80", "\"\\udc80\""}),
    [](const auto& p) { return std::string(p.param.name); });

struct CsvFieldCase
{
    const char* name;
    std::string field;
    std::string expected;
};

class CsvFieldTest : public ::testing::TestWithParam<CsvFieldCase>
{
};

// Out starts empty, so the expected value is exactly what one field adds, with no separator.
TEST_P(CsvFieldTest, QuotesOnlyWhatMustBe)
{
    std::string out;
    appendCsvField(out, GetParam().field);
    EXPECT_EQ(out, GetParam().expected);
}

// A lone quote is quoted and doubled, giving four quote characters; "caf\xe9," is quoted only for
// its comma, its non-UTF-8 byte kept as is.
INSTANTIATE_TEST_SUITE_P(Cases, CsvFieldTest,
                         ::testing::Values(CsvFieldCase{"Plain", "a.txt", "a.txt"}, CsvFieldCase{"Empty", "", ""},
                                           CsvFieldCase{"Comma", "a,b", "\"a,b\""},
                                           CsvFieldCase{"QuotesDoubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                           CsvFieldCase{"LoneQuote", "\"", "\"\"\"\""},
                                           CsvFieldCase{"LineFeed", "a\nb", "\"a\nb\""},
                                           CsvFieldCase{"CarriageReturn", "a\rb", "\"a\rb\""},
                                           // Only comma, quote, CR and LF call for quotes; blanks and tabs are data.
                                           CsvFieldCase{"BlanksAndTabsBare", " a\tb ", " a\tb "},
                                           CsvFieldCase{"NonUtf8BytesKept", "caf\xe9,", "\"caf\xe9,\""},
                                           CsvFieldCase{"Utf8Kept", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The name holds a comma, quotes, CR and LF: it is quoted with doubled quotes, its own CR LF stays
// inside the quotes, and the record still ends with a separate CR LF as the header does.
TEST(CsvRecordTest, HeaderHasTheCaptionsAndRecordsEndInCrLf)
{
    std::string out;
    appendCsvHeader(out);
    LogRow row = fileRow();
    row.name = "a,\"b\"\r\n";
    appendCsvRecord(out, row);
    EXPECT_EQ(out, "Timestamp,Action,Name,Location,Size [B],Modified,Attrs,Process\r\n"
                   "2024-03-01 00.59.58,Add,\"a,\"\"b\"\"\r\n\",/w/,12,2024-03-01 00.59.58,0x20,4321 touch\r\n");
}

} // namespace
} // namespace tervane
