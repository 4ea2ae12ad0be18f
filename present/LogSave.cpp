// SPDX-License-Identifier: MIT
#include "present/LogSave.h"

#include "base/ErrorText.h"
#include "platform/Platform.h"

#include <exception>
#include <utility>

namespace tervane {

namespace {

// The extension of the last part of the path, without the dot; empty when it has none. A leading dot
// makes a hidden name, not an extension.
std::string_view extensionOf(std::string_view path)
{
    // Only the text after the last delimiter is examined, so a dot in a folder name does not count
    // as an extension.
    const std::size_t slash = path.rfind(platform::PathDelimiter());
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // ".profile" gives "", and "log.tar.csv" gives "csv". "log." gives an empty view, because dot
    // + 1 equals the size.
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(dot + 1);
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // Only ASCII A-Z are folded. Every other byte must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

SaveTarget saveTargetFor(std::string_view path, std::size_t filter)
{
    const std::string_view extension = extensionOf(path);
    // An extension the user typed wins over the filter. Example: "out.JSONL" with filter 0 is
    // saved as JsonLines, and the path is unchanged.
    for (const SaveFilter& f : kSaveFilters) {
        if (sameIgnoringCase(extension, f.extension)) {
            return {std::string(path), f.format};
        }
    }
    const SaveFilter& chosen = kSaveFilters[filter < kSaveFilters.size() ? filter : 0];
    std::string named(path);
    // An extension that is foreign but present is kept. Example: "report.txt" with filter 1 stays
    // "report.txt" in JsonLines, while "report" becomes "report.jsonl".
    if (extension.empty()) {
        named += '.';
        named += chosen.extension;
    }
    return {std::move(named), chosen.format};
}

std::string saveErrorText(std::string_view path, std::string_view reason)
{
    return "Cannot save the log to \"" + std::string(path) + "\". " + WithFullStop(reason);
}

LogSaveJob::LogSaveJob(const LogStore& log, std::vector<std::size_t> rows, const SaveTarget& target)
    : m_path(target.path), m_export(log, std::move(rows), target.format)
{}

bool LogSaveJob::open()
{
    std::error_code ec;
    if (!m_file.open(m_path, ec)) {
        fail(platform::SystemErrorText(ec));
        return false;
    }
    // A flush happens only once the buffer reaches kWriteBytes, and one batch of rows can push
    // past that mark. The extra 64 KiB of headroom keeps most batches from reallocating.
    m_buffer.reserve(kWriteBytes + (std::size_t{64} << 10));
    return true;
}

SliceProgress LogSaveJob::runSlice(std::chrono::steady_clock::duration budget)
{
    // Rows between two looks at the clock: a few dozen microseconds of formatting.
    constexpr std::size_t kRowsPerLook = 256;
    // The deadline is checked only after a batch and its flush. A slice can therefore overrun
    // `budget` by that much.
    const auto deadline = std::chrono::steady_clock::now() + budget;
    try {
        while (m_error.empty() && !m_export.done()) {
            m_export.appendRows(m_buffer, kRowsPerLook);
            // Flushing when the export is done writes the final partial buffer before the slice
            // reports that it has finished. A failed flush has already recorded the error through
            // fail().
            if ((m_buffer.size() >= kWriteBytes || m_export.done()) && !flush()) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
        }
    } catch (const std::exception& e) {
        // Formatting or writing errors become the job's error instead of leaving runSlice.
        fail(e.what());
    }
    // An error also counts as finished, so the caller stops slicing. commit() then tells success
    // from failure.
    const bool finished = !m_error.empty() || m_export.done();
    return {m_export.rowsWritten(), m_export.rowCount(), finished};
}

bool LogSaveJob::commit()
{
    // Refuses when open() failed or was never called, when an error occurred, or when rows remain.
    // In each of these cases error() is non-empty on return.
    if (!m_error.empty() || !m_file.isOpen() || !m_export.done()) {
        if (m_error.empty()) {
            fail("The save did not finish");
        }
        return false;
    }
    std::error_code ec;
    if (!m_file.commit(ec)) {
        fail(platform::SystemErrorText(ec));
        return false;
    }
    return true;
}

bool LogSaveJob::flush()
{
    std::error_code ec;
    if (!m_file.write(m_buffer, ec)) {
        fail(platform::SystemErrorText(ec));
        return false;
    }
    // The buffer is cleared only after a successful write, so a failed write keeps the bytes it
    // did not write.
    m_buffer.clear();
    return true;
}

void LogSaveJob::fail(std::string reason)
{
    m_error = std::move(reason);
    // The partial file goes at once, not when the job is dropped: the error box may stay open a while.
    m_file.discard();
}

} // namespace tervane
