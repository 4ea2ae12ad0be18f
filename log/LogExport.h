// SPDX-License-Identifier: MIT
#pragma once
// The bytes of a saved log: chosen rows of a LogStore as CSV or as the companion's JSON lines, made a few
// rows at a time so whoever writes the file can do it in slices between other work. Reads the store where
// it lies; the store's thread (the main thread) only.

#include "log/LogStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tervane {

enum class LogFileFormat : std::uint8_t
{
    Csv,       ///< RFC 4180 with a header row of the column captions
    JsonLines, ///< one `tervane-watch --json` line per row
};

class LogExport
{
public:
    /// `sequence` names the rows by sequence number, 0 being the oldest row in `store`: unlike a view index,
    /// a sequence number stays with its row while newer rows arrive. They are written last to first, so
    /// ascending numbers give the file newest first, as the list shows it. The store must outlive this and
    /// must not be cleared meanwhile.
    LogExport(const LogStore& store, std::vector<std::size_t> sequence, LogFileFormat format);

    /// Appends up to `maxRows` more rows to `out` (a CSV file's header comes before the first). Throws
    /// Exception when a row named is not in the store (it was cleared).
    void appendRows(std::string& out, std::size_t maxRows);

    [[nodiscard]] bool done() const { return m_headerWritten && m_written == m_sequence.size(); }
    [[nodiscard]] std::size_t rowsWritten() const { return m_written; }
    [[nodiscard]] std::size_t rowCount() const { return m_sequence.size(); }

private:
    const LogStore& m_store;
    std::vector<std::size_t> m_sequence;
    LogFileFormat m_format;
    std::size_t m_written = 0;
    bool m_headerWritten = false;
};

} // namespace tervane
