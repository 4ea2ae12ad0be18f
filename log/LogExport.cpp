// SPDX-License-Identifier: MIT
#include "log/LogExport.h"

#include "base/Exception.h"
#include "log/LineFormat.h"

#include <utility>

namespace tervane {

// The store is held by reference, so it must outlive this export; nothing is written until
// appendRows is called.
LogExport::LogExport(const LogStore& store, std::vector<std::size_t> sequence, LogFileFormat format)
    : m_store(store), m_sequence(std::move(sequence)), m_format(format)
{}

void LogExport::appendRows(std::string& out, std::size_t maxRows)
{
    // The flag is set for JSON lines too, although they have no header, so done() turns true for
    // an empty sequence only after one call to appendRows.
    if (!m_headerWritten) {
        if (m_format == LogFileFormat::Csv) {
            appendCsvHeader(out);
        }
        m_headerWritten = true;
    }
    for (std::size_t n = 0; n < maxRows && m_written < m_sequence.size(); ++n) {
        // Rows are taken from the back of the sequence: with {3, 7, 9}, the first three calls'
        // rows are 9, 7, then 3.
        const std::size_t seq = m_sequence[m_sequence.size() - 1 - m_written];
        // A sequence number at or past the store's size means the row is gone.
        if (seq >= m_store.size()) {
            throw Exception("The log was cleared while it was being saved.");
        }
        // Sequence to view index: in a store of 10 rows, sequence 9 is view index 0, the newest.
        const LogRowView row = m_store.row(m_store.size() - 1 - seq);
        if (m_format == LogFileFormat::Csv) {
            appendCsvRecord(out, row);
        } else {
            appendJsonLine(out, row);
        }
        ++m_written;
    }
}

} // namespace tervane
