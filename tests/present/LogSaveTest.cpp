// SPDX-License-Identifier: MIT
#include "present/LogSave.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tervane {
namespace {

struct TargetCase
{
    const char* name;
    std::string typed;
    std::size_t filter;
    SaveTarget expected;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveTargetTest : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(SaveTargetTest, NameAndFormat)
{
    EXPECT_EQ(saveTargetFor(GetParam().typed, GetParam().filter), GetParam().expected);
}

constexpr auto kCsv = LogFileFormat::Csv;
constexpr auto kJson = LogFileFormat::JsonLines;

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTargetTest,
    ::testing::Values(TargetCase{"CsvFilterAddsItsExtension", "c:\\t\\log", 0, {"c:\\t\\log.csv", kCsv}},
                      TargetCase{"JsonFilterAddsItsExtension", "c:\\t\\log", 1, {"c:\\t\\log.jsonl", kJson}},
                      // The name says what the file holds, whichever filter was left selected.
                      TargetCase{"TypedJsonlWins", "c:\\t\\log.jsonl", 0, {"c:\\t\\log.jsonl", kJson}},
                      TargetCase{"TypedCsvWinsAnyCase", "c:\\t\\log.CSV", 1, {"c:\\t\\log.CSV", kCsv}},
                      TargetCase{"OtherExtensionKeptInTheFilterFormat", "c:\\t\\log.txt", 1, {"c:\\t\\log.txt", kJson}},
                      // A dot in a folder name or at the start of a hidden name is no extension.
                      TargetCase{"DotInFolderOnly", "c:\\t\\v1.2\\log", 0, {"c:\\t\\v1.2\\log.csv", kCsv}},
                      TargetCase{"HiddenName", "c:\\t\\.log", 1, {"c:\\t\\.log.jsonl", kJson}},
                      TargetCase{"FilterOutOfRangeIsTheFirst", "c:\\t\\log", 7, {"c:\\t\\log.csv", kCsv}}),
    [](const auto& p) { return std::string(p.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTargetTest,
    ::testing::Values(TargetCase{"CsvFilterAddsItsExtension", "/t/log", 0, {"/t/log.csv", kCsv}},
                      TargetCase{"JsonFilterAddsItsExtension", "/t/log", 1, {"/t/log.jsonl", kJson}},
                      // The name says what the file holds, whichever filter was left selected.
                      TargetCase{"TypedJsonlWins", "/t/log.jsonl", 0, {"/t/log.jsonl", kJson}},
                      TargetCase{"TypedCsvWinsAnyCase", "/t/log.CSV", 1, {"/t/log.CSV", kCsv}},
                      TargetCase{"OtherExtensionKeptInTheFilterFormat", "/t/log.txt", 1, {"/t/log.txt", kJson}},
                      // A dot in a folder name or at the start of a hidden name is no extension.
                      TargetCase{"DotInFolderOnly", "/t/v1.2/log", 0, {"/t/v1.2/log.csv", kCsv}},
                      TargetCase{"HiddenName", "/t/.log", 1, {"/t/.log.jsonl", kJson}},
                      TargetCase{"FilterOutOfRangeIsTheFirst", "/t/log", 7, {"/t/log.csv", kCsv}}),
    [](const auto& p) { return std::string(p.param.name); });
#endif

TEST(SaveErrorTextTest, NamesTheFileAndTheReason)
{
    EXPECT_EQ(saveErrorText("/ro/log.csv", "Read-only file system"),
              "Cannot save the log to \"/ro/log.csv\". Read-only file system.");
}

} // namespace
} // namespace tervane
