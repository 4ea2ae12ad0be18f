// SPDX-License-Identifier: MIT
// The queue between a backend thread and a reader, driven from one thread: a full queue loses only what did
// not fit and says so after what it kept; a record that cannot fit the reader's buffer arrives as a notice in
// its place; nothing ends in a read that stalls.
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
#include <utility>
#include <vector>

namespace tervane::test {
namespace {

using platform::ChangeQueue;
using platform::ChangeRecord;
using platform::Completion;
using platform::CompletionPort;

using Names = std::vector<std::string>;
/// What one completion brought: the names a read held, kLostMark for lost changes, or for a wake-up the
/// notices that were due, each as "(notice) " and the name it carries.
using Read = Names;
const Read kOverflow{"(lost)"};

Read noticeOf(const std::string& name)
{
    return {"(notice) " + name};
}

/// A reader with a buffer of `length` bytes, as the watch worker reads: a read stays outstanding across a
/// wake-up for notices.
class Reader
{
public:
    Reader(ChangeQueue& queue, DWORD length) : m_queue(queue), m_length(length)
    {
        EXPECT_FALSE(m_queue.bindPort(m_port, kKey));
    }

    void arm()
    {
        if (m_outstanding) {
            return;
        }
        m_buffer.fill(0);
        ASSERT_FALSE(m_queue.beginRead(m_buffer.data(), m_length, &m_overlapped));
        m_outstanding = true;
    }

    /// The completion already queued, if any: everything here runs on one thread, so none can be late.
    std::optional<Read> completed()
    {
        Completion completion;
        if (!m_port->wait(completion, 0)) {
            return std::nullopt;
        }
        Read out;
        processes.clear();
        if (completion.overlapped == nullptr) {
            std::vector<platform::WatchNotice> notices;
            m_queue.takeNotices(notices);
            for (const auto& notice : notices) {
                out.push_back("(notice) " + notice.detail);
                processes.push_back(notice.process);
            }
            return out;
        }
        EXPECT_EQ(completion.overlapped, &m_overlapped);
        EXPECT_LE(completion.bytes, m_length);
        m_outstanding = false;
        m_queue.lastReadProcesses(processes);
        if (completion.bytes == 0) {
            return kOverflow;
        }
        for (std::size_t offset = 0;;) {
            FILE_NOTIFY_INFORMATION header;
            std::memcpy(&header, m_buffer.data() + offset, offsetof(FILE_NOTIFY_INFORMATION, FileName));
            std::u16string name(header.FileNameLength / 2, u'\0');
            std::memcpy(name.data(), m_buffer.data() + offset + offsetof(FILE_NOTIFY_INFORMATION, FileName),
                        header.FileNameLength);
            out.push_back(platform::decodeName(name));
            if (header.NextEntryOffset == 0) {
                return out;
            }
            offset += header.NextEntryOffset;
        }
    }

    /// Who made what the last completion brought, as the queue tells it beside the records or in the notices.
    std::vector<platform::ChangeProcess> processes;

private:
    ChangeQueue& m_queue;
    DWORD m_length;
    std::shared_ptr<CompletionPort> m_port = std::make_shared<CompletionPort>();
    OVERLAPPED m_overlapped{};
    bool m_outstanding = false;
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
    EXPECT_FALSE(reader.completed().has_value()) << "a change told twice";
}

const std::string kLong(40, 'x');        // 12 + 80 bytes: more than a 64-byte buffer
const std::string kFitsExactly(26, 'y'); // 12 + 52 bytes: exactly 64

// What came before a loss is kept and read first; the loss is told in its place.
INSTANTIATE_TEST_SUITE_P(
    Capacity, Queue,
    ::testing::Values(
        QueueCase{"FullButNotOver", 3, 4097, false, {"a", "b", "c"}, {Names{"a", "b", "c"}}, 0},
        QueueCase{"OverWhileNobodyReads", 3, 4097, false, {"a", "b", "c", "d"}, {Names{"a", "b", "c"}, kOverflow}, 1},
        QueueCase{"OverWhileAReadWaits", 3, 4097, true, {"a", "b", "c", "d"}, {Names{"a", "b", "c"}, kOverflow}, 1}),
    LabelOf());

// A change too long for any read still reaches the reader, as a notice in its place: never as a loss.
INSTANTIATE_TEST_SUITE_P(
    LargerThanTheBuffer, Queue,
    ::testing::Values(QueueCase{"FitsExactly", 16, 64, true, {kFitsExactly}, {Names{kFitsExactly}}, 0},
                      QueueCase{"AloneGoesAsANotice", 16, 64, true, {kLong}, {noticeOf(kLong)}, 0},
                      QueueCase{
                          "BehindOthersWaitsItsTurn", 16, 64, true, {"a", kLong}, {Names{"a"}, noticeOf(kLong)}, 0},
                      QueueCase{"ThoseAfterItFollowIt",
                                16,
                                64,
                                false,
                                {kLong, "b", kLong, kLong, "c"},
                                {noticeOf(kLong), Names{"b"}, noticeOf(kLong), noticeOf(kLong), Names{"c"}},
                                0}),
    LabelOf());

// Who made each change travels beside the records: split over reads, past a loss and into the notice of a
// record too long for the buffer; a read of changes nobody is known for tells no process at all.
TEST(ChangeQueueTest, ProcessesKeepStepWithTheirRecords)
{
    using platform::ChangeProcess;
    const ChangeProcess one{1, "one"};
    const ChangeProcess two{2, "two"};
    const ChangeProcess three{3, "three"};
    const ChangeProcess four{4, "four"};
    ChangeQueue queue(64);
    Reader reader(queue, 32); // two short names fit, a name of 11 characters does not
    std::vector<ChangeRecord> first{{FILE_ACTION_ADDED, platform::encodeName("a"), one},
                                    {FILE_ACTION_REMOVED, platform::encodeName("b"), two},
                                    {FILE_ACTION_ADDED, platform::encodeName("c"), three}};
    queue.deliver(first, {});
    queue.markOverflow();
    std::vector<ChangeRecord> second{{FILE_ACTION_ADDED, platform::encodeName("a-long-name"), four},
                                     {FILE_ACTION_ADDED, platform::encodeName("e"), {}}};
    queue.deliver(second, {});

    const std::vector<std::pair<Read, std::vector<ChangeProcess>>> expected{
        {{"a", "b"}, {one, two}}, {{"c"}, {three}}, {kOverflow, {}}, {noticeOf("a-long-name"), {four}}, {{"e"}, {}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        reader.arm();
        const auto completed = reader.completed();
        ASSERT_TRUE(completed.has_value()) << "read " << i << " did not complete";
        EXPECT_EQ(*completed, expected[i].first) << "read " << i;
        EXPECT_EQ(reader.processes, expected[i].second) << "read " << i;
    }
}

} // namespace
} // namespace tervane::test
