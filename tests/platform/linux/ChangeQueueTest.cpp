// SPDX-License-Identifier: MIT
// The queue between a backend thread and a reader, driven from one thread: its capacity and records that
// cannot fit the reader's buffer end in an overflow the reader sees, and never in a read that stalls.
#include "platform/linux/ChangeQueue.h"

#include "platform/linux/CompletionPort.h"
#include "platform/linux/NameCodec.h"
#include "tests/platform/WatchHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tervane::test {
namespace {

using platform::ChangeQueue;
using platform::ChangeRecord;
using platform::Completion;
using platform::CompletionPort;

/// A reader with a buffer of `length` bytes; what one completed read held, or nullopt for an overflow.
class Reader
{
public:
    Reader(ChangeQueue& queue, DWORD length) : m_queue(queue), m_length(length)
    {
        EXPECT_FALSE(m_queue.bindPort(m_port, kKey));
    }

    void arm()
    {
        m_buffer.fill(0);
        ASSERT_FALSE(m_queue.beginRead(m_buffer.data(), m_length, &m_overlapped));
    }

    /// The completion already queued, if any: everything here runs on one thread, so none can be late.
    std::optional<std::optional<std::vector<std::string>>> completed()
    {
        Completion completion;
        if (!m_port->wait(completion, 0)) {
            return std::nullopt;
        }
        EXPECT_EQ(completion.overlapped, &m_overlapped);
        EXPECT_LE(completion.bytes, m_length);
        if (completion.bytes == 0) {
            return std::optional<std::vector<std::string>>();
        }
        std::vector<std::string> names;
        for (std::size_t offset = 0;;) {
            FILE_NOTIFY_INFORMATION header;
            std::memcpy(&header, m_buffer.data() + offset, offsetof(FILE_NOTIFY_INFORMATION, FileName));
            std::u16string name(header.FileNameLength / 2, u'\0');
            std::memcpy(name.data(), m_buffer.data() + offset + offsetof(FILE_NOTIFY_INFORMATION, FileName),
                        header.FileNameLength);
            names.push_back(platform::decodeName(name));
            if (header.NextEntryOffset == 0) {
                return std::optional<std::vector<std::string>>(names);
            }
            offset += header.NextEntryOffset;
        }
    }

private:
    ChangeQueue& m_queue;
    DWORD m_length;
    std::shared_ptr<CompletionPort> m_port = std::make_shared<CompletionPort>();
    OVERLAPPED m_overlapped{};
    alignas(4) std::array<unsigned char, 4097> m_buffer{};
};

void deliver(ChangeQueue& queue, const std::vector<std::string>& names)
{
    std::vector<ChangeRecord> records;
    records.reserve(names.size());
    for (const auto& name : names) {
        records.push_back({FILE_ACTION_ADDED, platform::encodeName(name)});
    }
    queue.deliver(records, {});
}

using Names = std::vector<std::string>;
/// What one read completed with: the names, or an overflow.
using Read = std::optional<Names>;
const Read kOverflow = std::nullopt;

struct QueueCase
{
    const char* label;
    std::size_t capacity;
    DWORD bufferLength;
    bool readFirst; ///< a read is waiting when the batch comes, rather than issued after it
    Names batch;
    std::vector<Read> reads; ///< what each read in turn completes with, until the batch is used up
    std::uint64_t overflows;
};

void PrintTo(const QueueCase& c, std::ostream* out)
{
    *out << c.label;
}

class Queue : public ::testing::TestWithParam<QueueCase>
{
};

TEST_P(Queue, EveryReadCompletesAndTheQueueGoesOn)
{
    const QueueCase& c = GetParam();
    ChangeQueue queue(c.capacity);
    Reader reader(queue, c.bufferLength);
    if (c.readFirst) {
        reader.arm();
    }
    deliver(queue, c.batch);
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        if (i != 0 || !c.readFirst) {
            reader.arm();
        }
        const auto completed = reader.completed();
        ASSERT_TRUE(completed.has_value()) << "read " << i << " did not complete";
        EXPECT_EQ(*completed, c.reads[i]) << "read " << i;
    }
    EXPECT_EQ(queue.status().overflows, c.overflows);

    // Whatever came before, the next change reaches the next read.
    reader.arm();
    EXPECT_FALSE(reader.completed().has_value()) << "a read completed with nothing to report";
    deliver(queue, {"later"});
    EXPECT_EQ(reader.completed(), std::optional<Read>(Names{"later"}));
}

const std::string kLong(40, 'x');        // 12 + 80 bytes: more than a 64-byte buffer
const std::string kFitsExactly(26, 'y'); // 12 + 52 bytes: exactly 64

INSTANTIATE_TEST_SUITE_P(
    Capacity, Queue,
    ::testing::Values(QueueCase{"FullButNotOver", 3, 4097, false, {"a", "b", "c"}, {Names{"a", "b", "c"}}, 0},
                      QueueCase{"OverWhileNobodyReads", 3, 4097, false, {"a", "b", "c", "d"}, {kOverflow}, 1},
                      QueueCase{"OverWhileAReadWaits", 3, 4097, true, {"a", "b", "c", "d"}, {kOverflow}, 1}),
    LabelOf());

INSTANTIATE_TEST_SUITE_P(
    LargerThanTheBuffer, Queue,
    ::testing::Values(QueueCase{"FitsExactly", 16, 64, true, {kFitsExactly}, {Names{kFitsExactly}}, 0},
                      QueueCase{"AloneIsAnOverflow", 16, 64, true, {kLong}, {kOverflow}, 1},
                      QueueCase{"BehindOthersWaitsItsTurn", 16, 64, true, {"a", kLong}, {Names{"a"}, kOverflow}, 1},
                      QueueCase{"ThoseAfterItAreLostWithIt", 16, 64, false, {kLong, "b"}, {kOverflow}, 1}),
    LabelOf());

} // namespace
} // namespace tervane::test
