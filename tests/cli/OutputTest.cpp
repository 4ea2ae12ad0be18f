// SPDX-License-Identifier: MIT
#include "cli/Output.h"

#include "platform/UniqueHandle.h"
#include "platform/linux/ConsoleObjects.h"
#include "platform/linux/HandleTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace tervane::cli {
namespace {

// A pipe whose write end is handed to Output through the platform handle table; the test reads the
// other end to see which bytes have actually reached the pipe.
class OutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe2(m_pipe.data(), O_CLOEXEC), 0);
        // A nonblocking read end lets readAvailable return at once, with nothing, while Output
        // still holds its data, instead of hanging the test.
        ASSERT_EQ(::fcntl(m_pipe[0], F_SETFL, O_NONBLOCK), 0);
        // The write end as the platform layer names a standard handle: a descriptor it does not own.
        m_writer.reset(
            platform::HandleTable::instance().insert(std::make_shared<platform::FileObject>(m_pipe[1], false)));
    }
    // Closes whichever ends are still open; a test that closes an end itself sets it to -1 so it
    // is not closed twice.
    void TearDown() override
    {
        for (int fd : m_pipe) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // A single read of up to 4096 bytes. It gives an empty string when nothing has arrived (the
    // read fails because the end is nonblocking) or when the writer has gone.
    std::string readAvailable() const
    {
        std::array<char, 4096> buffer{};
        const ssize_t n = ::read(m_pipe[0], buffer.data(), buffer.size());
        return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
    }

    std::array<int, 2> m_pipe{-1, -1};
    platform::UniqueHandle m_writer{0};
};

TEST_F(OutputTest, BlockBufferedHoldsLinesUntilFlushed)
{
    // 0 stands where the stop handle goes; InterruptEndsAWriteTheReaderDoesNotTake passes a real
    // one there.
    Output out(m_writer.get(), 0, /*lineBuffered=*/false);
    out.write("one\n");
    EXPECT_EQ(readAvailable(), "");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(readAvailable(), "one\n");
}

TEST_F(OutputTest, LineBufferedWritesEachLine)
{
    Output out(m_writer.get(), 0, /*lineBuffered=*/true);
    out.write("one\n");
    EXPECT_EQ(readAvailable(), "one\n");
}

TEST_F(OutputTest, ReaderGoneClosesWithoutFailing)
{
    Output out(m_writer.get(), 0, /*lineBuffered=*/false);
    ::close(m_pipe[0]);
    m_pipe[0] = -1;
    out.write("one\n");
    // With the read end closed the write fails with EPIPE: flush reports failure, and Output moves
    // to Closed and keeps that error.
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(out.state(), Output::State::Closed);
    EXPECT_EQ(out.error().value(), EPIPE);
}

// The promise that lets a signal end the program while its reader has stopped reading.
TEST_F(OutputTest, InterruptEndsAWriteTheReaderDoesNotTake)
{
    // The event is manual-reset and starts signalled, so the stop is already in force when the
    // writes fill the pipe.
    const platform::UniqueHandle stop(platform::CreateEventA(nullptr, true, true, nullptr), 0);
    ASSERT_TRUE(stop.valid());
    Output out(m_writer.get(), stop.get(), /*lineBuffered=*/false);
    const std::string line(1000, 'x');
    // 2000 lines of 1001 bytes each is about 2 MB, so the writes block once the nonblocking reader
    // takes none of it.
    for (int i = 0; i < 2000; ++i) { // far more than a pipe holds
        out.write(line + "\n");
    }
    EXPECT_FALSE(out.flush());
    // Unlike a lost reader, an interrupt leaves Output Open with its unwritten data still pending.
    EXPECT_EQ(out.state(), Output::State::Open);
    EXPECT_TRUE(out.pending());
}

} // namespace
} // namespace tervane::cli
