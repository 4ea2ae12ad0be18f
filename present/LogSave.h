// SPDX-License-Identifier: MIT
#pragma once
// File > Save log as..., toolkit-free: the save dialog's filters, which file and format an answer means, the
// error text, and the save itself as a job that formats and writes a slice at a time into a file that takes
// the chosen name only once it is complete. Main thread only, as the log it reads.

#include "log/LogExport.h"
#include "log/LogStore.h"
#include "platform/AtomicFile.h"
#include "present/MainView.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tervane {

struct SaveFilter
{
    std::string_view filter;    ///< as the save dialog lists it
    std::string_view extension; ///< without the dot
    LogFileFormat format;
};

/// In the order the save dialog offers them; the first is preselected.
inline constexpr std::array<SaveFilter, 2> kSaveFilters{{
    {"CSV (*.csv)", "csv", LogFileFormat::Csv},
    {"JSON lines (*.jsonl)", "jsonl", LogFileFormat::JsonLines},
}};

struct SaveTarget
{
    std::string path;
    LogFileFormat format = LogFileFormat::Csv;
    bool operator==(const SaveTarget&) const = default;
};

/// What the save dialog's answer means: a name ending in one of the formats' extensions is saved in that
/// format, so the content always matches the name; otherwise the chosen filter decides, and its extension
/// is added when the name has none. A filter index out of range counts as the first.
[[nodiscard]] SaveTarget saveTargetFor(std::string_view path, std::size_t filter);

/// "Cannot save the log to "<path>". <reason>."
[[nodiscard]] std::string saveErrorText(std::string_view path, std::string_view reason);

/// One save under way. Holds the rows' sequence numbers, not the rows: the log must not be cleared
/// while it runs.
class LogSaveJob
{
public:
    /// Bytes collected before each write: big enough that a million rows take few system calls.
    static constexpr std::size_t kWriteBytes = std::size_t{1} << 20;
    /// How long one slice works before the window gets its turn.
    static constexpr std::chrono::milliseconds kSliceTime{8};

    LogSaveJob(const LogStore& log, std::vector<std::size_t> rows, const SaveTarget& target);

    /// Starts the new file; false when it cannot be made (error() says why).
    bool open();
    /// Formats and writes for about `budget`. Never throws: a failure ends the job, and error() says why.
    SliceProgress runSlice(std::chrono::steady_clock::duration budget = kSliceTime);
    /// After the last slice: gives the complete file the chosen name. False when that or an earlier write
    /// failed (error() says why); the chosen name then keeps what it had.
    bool commit();

    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    bool flush();
    void fail(std::string reason);

    std::string m_path;
    LogExport m_export;
    platform::AtomicFile m_file;
    std::string m_buffer;
    std::string m_error;
};

} // namespace tervane
