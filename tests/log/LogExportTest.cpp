// SPDX-License-Identifier: MIT
#include "log/LogExport.h"

#include "base/Exception.h"
#include "log/LineFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tervane {
namespace {

// Cells a file name can put into a row that each format must carry through intact.
std::vector<LogRow> trickyRows()
{
    // Names mix commas, quotes, LF, CR LF, a non-UTF-8 byte, UTF-8 text and a tab, and the
    // location adds a comma and quotes to every row.
    const std::vector<std::string> names{"plain.txt",  "a,b",     "say \"hi\"",        "two\nlines",
                                         "cr\rlf\r\n", "caf\xe9", "\xc3\xa9t\xc3\xa9", "tab\there"};
    std::vector<LogRow> rows;
    for (const std::string& name : names) {
        LogRow row;
        row.timestamp = "2024-03-01 00.59.58";
        row.action = "Add";
        row.name = name;
        row.location = "/w/,\"dir\"/";
        row.size = "12";
        row.modified = "2024-03-01 00.59.58";
        row.attrs = "0x20";
        // Kinds alternate File and Removed by position, so both kinds reach the export.
        row.kind = rows.size() % 2 == 0 ? EntryKind::File : EntryKind::Removed;
        rows.push_back(row);
    }
    return rows;
}

// Drives one LogExport until done(), asking for rowsPerCall rows each call; the text of every
// slice accumulates in out.
std::string exportAll(const LogStore& store, std::vector<std::size_t> sequence, LogFileFormat format,
                      std::size_t rowsPerCall)
{
    LogExport job(store, std::move(sequence), format);
    std::string out;
    while (!job.done()) {
        job.appendRows(out, rowsPerCall);
    }
    return out;
}

struct ExportCase
{
    const char* name;
    LogFileFormat format;
    std::size_t rowsPerCall;
};

// Lets gtest name a case by its name field rather than its raw bytes.
void PrintTo(const ExportCase& c, std::ostream* out)
{
    *out << c.name;
}

class LogExportTest : public ::testing::TestWithParam<ExportCase>
{
protected:
    // Rows are appended in order, so store sequence i holds m_rows[i], which expected() relies on.
    void SetUp() override
    {
        for (const LogRow& row : m_rows) {
            m_store.append(row);
        }
    }
    // What the file must hold for these rows, newest first, from the formatters the companion prints with.
    std::string expected(const std::vector<std::size_t>& sequence) const
    {
        // Built from the same formatters: a CSV header only for Csv, then one record or JSON line
        // per chosen sequence.
        std::string out;
        if (GetParam().format == LogFileFormat::Csv) {
            appendCsvHeader(out);
        }
        // Walks the sequences in reverse, so the highest sequence, the newest row, comes first.
        for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) {
            if (GetParam().format == LogFileFormat::Csv) {
                appendCsvRecord(out, m_rows[*it]);
            } else {
                out += jsonLine(m_rows[*it]);
            }
        }
        return out;
    }

    std::vector<LogRow> m_rows = trickyRows();
    LogStore m_store;
};

TEST_P(LogExportTest, WritesEveryRowNewestFirst)
{
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        all.push_back(i);
    }
    // Sequences 0 to 7 cover every row, so the export must match them all, newest first.
    EXPECT_EQ(exportAll(m_store, all, GetParam().format, GetParam().rowsPerCall), expected(all));
}

// Sequence numbers stay with their rows while newer ones arrive between two slices.
TEST_P(LogExportTest, ChosenRowsSurviveNewerRows)
{
    // Sequences 1, 3 and 4 are chosen; after one row is written a copy of row 0 arrives as
    // sequence 8, yet the output must still hold only rows 4, 3 and 1 in that order.
    const std::vector<std::size_t> chosen{1, 3, 4};
    LogExport job(m_store, chosen, GetParam().format);
    std::string out;
    job.appendRows(out, 1);
    m_store.append(m_rows[0]);
    while (!job.done()) {
        job.appendRows(out, GetParam().rowsPerCall);
    }
    EXPECT_EQ(out, expected(chosen));
    // rowsWritten counts rows only; the CSV header is not among them.
    EXPECT_EQ(job.rowsWritten(), chosen.size());
}

TEST_P(LogExportTest, RowsClearedUnderItAreAnError)
{
    // The store is cleared after the job is made, so the sequences it holds name no rows; the next
    // slice must throw Exception.
    LogExport job(m_store, {0, 1}, GetParam().format);
    std::string out;
    m_store.clear();
    EXPECT_THROW(job.appendRows(out, GetParam().rowsPerCall), Exception);
}

TEST_P(LogExportTest, NoRowsLeavesTheHeaderAlone)
{
    // With no sequences the output is only the CSV header, or nothing at all for JSON Lines.
    const LogStore empty;
    EXPECT_EQ(exportAll(empty, {}, GetParam().format, GetParam().rowsPerCall), expected({}));
}

// Each format runs at one row per call and with a slice larger than the eight rows, so where
// slices end must not change the output.
INSTANTIATE_TEST_SUITE_P(Formats, LogExportTest,
                         ::testing::Values(ExportCase{"CsvOneRowAtATime", LogFileFormat::Csv, 1},
                                           ExportCase{"CsvAtOnce", LogFileFormat::Csv, 1000},
                                           ExportCase{"JsonOneRowAtATime", LogFileFormat::JsonLines, 1},
                                           ExportCase{"JsonAtOnce", LogFileFormat::JsonLines, 1000}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tervane
