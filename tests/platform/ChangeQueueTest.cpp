// SPDX-License-Identifier: MIT
// A directory handle's queue without a kernel behind it: notices fall due only after the records that came
// before them, ride with the read that takes those records, and wake the port only when nothing else will.

#include "platform/linux/ChangeQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace tervane::platform {
namespace {

using Kind = WatchNotice::Kind;
// The completion key the queue is bound to; the wake-up test checks that a completion carries this
// same value back.
constexpr ULONG_PTR kKey = 0x7e57;

// Makes count added records, each named by 200 copies of one character, taking successive
// characters from first. For example, records(2) gives a name of 200 'a' and then one of 200 'b'.
// Long names make each record large enough that thirty of them cannot fit in one buffer.
std::vector<ChangeRecord> records(int count, char16_t first = u'a')
{
    std::vector<ChangeRecord> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({FILE_ACTION_ADDED, std::u16string(200, static_cast<char16_t>(first + i))});
    }
    return out;
}

class ChangeQueueTest : public ::testing::Test
{
protected:
    // bindPort returns an error code, so false means the queue is bound to the port under kKey
    // before every test.
    void SetUp() override { ASSERT_FALSE(queue.bindPort(port, kKey)); }

    // Begins a read into the whole buffer. An empty error means the read was accepted; its
    // completion, when it comes, is posted to the port.
    std::error_code read() { return queue.beginRead(buffer.data(), buffer.size(), &overlapped); }
    /// What the port holds now, without waiting for more.
    std::vector<Completion> queued()
    {
        std::vector<Completion> out;
        Completion c;
        // A timeout of 0 drains only what is already posted, so each call sees just the
        // completions that arrived since the previous one.
        while (port->wait(c, 0)) {
            out.push_back(c);
        }
        return out;
    }
    std::vector<Kind> take()
    {
        std::vector<WatchNotice> notices;
        queue.takeNotices(notices);
        std::vector<Kind> kinds;
        for (const WatchNotice& n : notices) {
            kinds.push_back(n.kind);
        }
        return kinds;
    }
    // The default progress is the one registered() delivers to end the walk of a one-directory
    // tree.
    void deliver(std::vector<ChangeRecord> batch, RegistrationProgress progress = {1, 0, false, true})
    {
        queue.deliver(batch, progress);
    }
    /// The walk of a one-directory tree has ended and been told.
    void registered()
    {
        // No records, only the progress that ends the walk: with no read outstanding, the notice
        // is due at once and the port gets one wake-up.
        deliver({});
        ASSERT_EQ(take(), (std::vector<Kind>{Kind::RegistrationComplete}));
        ASSERT_EQ(queued().size(), 1U) << "the wake-up for it";
    }

    std::shared_ptr<CompletionPort> port = std::make_shared<CompletionPort>();
    ChangeQueue queue{1000};
    OVERLAPPED overlapped{};
    alignas(4) std::array<unsigned char, 4097> buffer{};
};

TEST_F(ChangeQueueTest, NoticeBehindRecordsRidesWithTheReadThatTakesThem)
{
    registered();
    deliver(records(2));
    // The gone notice is placed behind the two records already queued.
    queue.markGone();
    EXPECT_TRUE(take().empty()) << "due before the records that came first were read";
    EXPECT_TRUE(queued().empty()) << "a wake-up while a read will carry it";
    // The read completes at once with the queued records, and only after that is the notice due.
    ASSERT_FALSE(read());
    const std::vector<Completion> done = queued();
    ASSERT_EQ(done.size(), 1U);
    EXPECT_EQ(done[0].overlapped, &overlapped);
    EXPECT_GT(done[0].bytes, 0U);
    EXPECT_EQ(take(), (std::vector<Kind>{Kind::DirectoryGone}));
}

TEST_F(ChangeQueueTest, NoticeWithNothingBeforeItWakesThePortAndLeavesTheReadPending)
{
    registered();
    ASSERT_FALSE(read());
    EXPECT_TRUE(queued().empty());
    // A read is outstanding but no records are queued ahead of the failure, so nothing would carry
    // the notice; the port is woken on its own instead.
    queue.markFailed("epoll_wait: Bad file descriptor");
    const std::vector<Completion> wake = queued();
    ASSERT_EQ(wake.size(), 1U);
    // A wake-up has a null overlapped and 0 bytes, which is how a caller tells it apart from a
    // read completion.
    EXPECT_EQ(wake[0].overlapped, nullptr);
    EXPECT_EQ(wake[0].key, kKey);
    EXPECT_EQ(wake[0].bytes, 0U);
    EXPECT_EQ(read(), std::errc::device_or_resource_busy) << "the read is still outstanding";
    std::vector<WatchNotice> notices;
    queue.takeNotices(notices);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0], (WatchNotice{Kind::WatchFailed, 0, "epoll_wait: Bad file descriptor"}));
    // Once the failure has been taken the watch has ended, and reads are refused for that reason
    // rather than as busy.
    const std::error_code refused = read();
    EXPECT_TRUE(refused);
    EXPECT_NE(refused, std::errc::device_or_resource_busy) << "refused because the watch has ended";
}

TEST_F(ChangeQueueTest, EndWaitsForRecordsSpreadOverSeveralReads)
{
    registered();
    deliver(records(30)); // about 420 bytes each: several buffers
    queue.markGone();
    int reads = 0;
    std::vector<Kind> kinds;
    // Each read completes at once and carries part of the records; the loop stops at the first
    // read after which a notice is due.
    while (kinds.empty()) {
        ASSERT_FALSE(read()) << "after " << reads << " reads";
        ASSERT_EQ(queued().size(), 1U);
        ++reads;
        kinds = take();
    }
    // More than one read shows that the notice waited for the last of the records, not just the
    // first buffer.
    EXPECT_GT(reads, 1);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::DirectoryGone}));
    EXPECT_EQ(read(), std::errc::no_such_file_or_directory) << "a watch that has ended takes no more reads";
    EXPECT_TRUE(queued().empty());
}

TEST_F(ChangeQueueTest, RegistrationIsToldOnceAndUnwatchedCountsAreBroughtUpToDate)
{
    // This read is begun before any progress, so it stays outstanding while only progress without
    // records is delivered.
    ASSERT_FALSE(read());
    // The walk's reports repeat and its unwatched count rises from 3 to 8. The queue tells
    // completion once, with the 97 directories, and the unwatched count once, with its latest
    // value of 8.
    deliver({}, {1, 0, false, false});
    deliver({}, {40, 0, false, false});
    deliver({}, {97, 3, true, true});
    deliver({}, {97, 3, true, true});
    deliver({}, {97, 5, true, true});
    deliver({}, {97, 8, true, true});
    // The read is still outstanding, so both notices share one wake-up.
    EXPECT_EQ(queued().size(), 1U) << "one wake-up for what is due";
    std::vector<WatchNotice> notices;
    queue.takeNotices(notices);
    EXPECT_EQ(notices, (std::vector<WatchNotice>{{Kind::RegistrationComplete, 97, "inotify"},
                                                 {Kind::DirectoriesUnwatched, 8, "fs.inotify.max_user_watches"}}));
    // Progress that is the same as the last report makes nothing new due.
    deliver({}, {97, 8, true, true});
    EXPECT_TRUE(take().empty());
    // A limit hit while listing a new directory is told after the records of that listing.
    deliver(records(1), {98, 8, true, true}); // completes the read still outstanding
    // The outstanding read was completed by the previous record, so this record waits for the next
    // read.
    deliver(records(1), {99, 8, true, true});
    // The count rises while a record is still waiting, so the notice is placed behind that record.
    deliver({}, {99, 9, true, true});
    EXPECT_TRUE(take().empty());
    // The one completion belongs to the read; the new notice gets no wake-up, since the next read
    // will carry it.
    ASSERT_EQ(queued().size(), 1U) << "only the read";
    ASSERT_FALSE(read());
    ASSERT_EQ(queued().size(), 1U);
    EXPECT_EQ(take(), (std::vector<Kind>{Kind::DirectoriesUnwatched}));
}

TEST_F(ChangeQueueTest, LossIsToldBetweenWhatCameBeforeAndAfterIt)
{
    registered();
    deliver(records(2));
    // The loss is placed after the two records before it and ahead of the one delivered next.
    queue.markOverflow();
    deliver(records(1, u'x'));
    queue.markGone();
    // Begins a read, expects exactly one completion and returns its byte count. If none came it
    // returns ~0U, so the check that follows fails instead of indexing an empty vector.
    const auto nextRead = [&] {
        EXPECT_FALSE(read());
        const std::vector<Completion> done = queued();
        EXPECT_EQ(done.size(), 1U);
        return done.empty() ? ~0U : done[0].bytes;
    };
    EXPECT_GT(nextRead(), 0U) << "what came before the loss is kept";
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(nextRead(), 0U) << "lost changes complete a read with 0 bytes, in their place";
    EXPECT_TRUE(take().empty());
    EXPECT_GT(nextRead(), 0U) << "what came after the loss follows";
    EXPECT_EQ(take(), (std::vector<Kind>{Kind::DirectoryGone}));
}

} // namespace
} // namespace tervane::platform
