// SPDX-License-Identifier: MIT
// The console calls on real descriptors: what a standard handle is, event waits, writes that a stop can
// abandon or a gone reader ends, and control handlers reached by real signals (in a child process, which
// may block them for good).

#include "platform/Platform.h"
#include "platform/UniqueHandle.h"
#include "platform/linux/ConsoleObjects.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/HandleTable.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tervane::platform {
namespace {

/// A HANDLE for a descriptor this test owns, named as the layer names a standard handle.
UniqueHandle fileHandle(int fd)
{
    // Puts the descriptor in the process-wide handle table as a FileObject and returns a HANDLE
    // that UniqueHandle owns. The Closed cases pass -1 and still get a handle, whose descriptor is
    // not valid.
    return UniqueHandle(HandleTable::instance().insert(std::make_shared<FileObject>(fd, true)), 0);
}

// One kind of descriptor, made in a scratch folder, with the type GetFileType must report and
// whether GetConsoleMode must succeed on it.
struct TypeCase
{
    const char* name;
    std::function<int(const test::TempDir&)> open;
    DWORD type;
    bool console;
};

void PrintTo(const TypeCase& c, std::ostream* out)
{
    *out << c.name;
}

class FileType : public ::testing::TestWithParam<TypeCase>
{
};

TEST_P(FileType, TellsAFileAPipeAndATerminalApart)
{
    const test::TempDir dir;
    const UniqueHandle file = fileHandle(GetParam().open(dir));
    EXPECT_EQ(GetFileType(file.get()), GetParam().type);
    DWORD mode = 0;
    // Among these cases, only the terminal is expected to accept GetConsoleMode.
    EXPECT_EQ(GetConsoleMode(file.get(), &mode), GetParam().console);
}

// Returns the write end of a pipe whose read end is already closed, so any writer has no reader;
// returns -1 if the pipe cannot be made.
int pipeEnd()
{
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return -1;
    }
    ::close(fds[0]);
    return fds[1];
}

int terminal()
{
    // The master stays open for the test program's life: without it the terminal has hung up.
    static const FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The master is created once, on the first call. grantpt and unlockpt must succeed before the
    // slave named by ptsname can be opened; if the master could not be made, every call returns
    // -1.
    if (!master.valid() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
        return -1;
    }
    // Each call opens a new descriptor to the same slave. O_NOCTTY keeps it from becoming the test
    // process's controlling terminal.
    return ::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC); // NOLINT(concurrency-mt-unsafe)
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, FileType,
    ::testing::Values(
        TypeCase{"RegularFile",
                 [](const test::TempDir& d) { return ::open(d.write("f").c_str(), O_WRONLY | O_CLOEXEC); },
                 FILE_TYPE_DISK, false},
        TypeCase{"Pipe", [](const test::TempDir&) { return pipeEnd(); }, FILE_TYPE_PIPE, false},
        TypeCase{"NullDevice", [](const test::TempDir&) { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); },
                 FILE_TYPE_CHAR, false},
        TypeCase{"Terminal", [](const test::TempDir&) { return terminal(); }, FILE_TYPE_CHAR, true},
        TypeCase{"Closed", [](const test::TempDir&) { return -1; }, FILE_TYPE_UNKNOWN, false}),
    [](const auto& p) { return std::string(p.param.name); });

struct NullWriteCase
{
    const char* name;
    std::function<int(const test::TempDir&)> open;
    std::errc error; ///< why the null write fails; {} when it succeeds
};

void PrintTo(const NullWriteCase& c, std::ostream* out)
{
    *out << c.name;
}

class NullWrite : public ::testing::TestWithParam<NullWriteCase>
{
};

// What lets a caller learn that its output cannot be written before it has anything to write.
TEST_P(NullWrite, FailsOnlyWhereAWriteWould)
{
    const test::TempDir dir;
    const UniqueHandle file = fileHandle(GetParam().open(dir));
    std::signal(SIGPIPE, SIG_DFL); // a pipe without a reader must not end us
    // written starts non-zero so the check below shows that the call sets it to 0 whether it
    // succeeds or fails.
    DWORD written = 7;
    std::error_code ec;
    // A zero-length write from a null buffer is expected to succeed whenever no error is listed:
    // /dev/full fails with no space on device, and a closed descriptor fails with a bad
    // descriptor.
    EXPECT_EQ(WriteFile(file.get(), nullptr, 0, &written, 0, &ec), GetParam().error == std::errc{});
    EXPECT_EQ(ec, GetParam().error);
    EXPECT_EQ(written, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, NullWrite,
    ::testing::Values(
        NullWriteCase{"RegularFile",
                      [](const test::TempDir& d) { return ::open(d.write("f").c_str(), O_WRONLY | O_CLOEXEC); },
                      {}},
        NullWriteCase{"PipeWithoutReader", [](const test::TempDir&) { return pipeEnd(); }, {}},
        NullWriteCase{"NullDevice", [](const test::TempDir&) { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }, {}},
        NullWriteCase{"FullDevice", [](const test::TempDir&) { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
                      std::errc::no_space_on_device},
        NullWriteCase{"Closed", [](const test::TempDir&) { return -1; }, std::errc::bad_file_descriptor}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ConsoleHandles, StandardHandlesAreStableAndOthersInvalid)
{
    EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
    EXPECT_NE(GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE));
    // 7 is none of the standard handle identifiers, so no handle is returned for it.
    EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
}

TEST(Events, AutoResetIsTakenByTheWaitManualResetStays)
{
    // Both events start unset; the second argument picks manual reset.
    const UniqueHandle automatic(CreateEventA(nullptr, false, false, nullptr), 0);
    const UniqueHandle manual(CreateEventA(nullptr, true, false, nullptr), 0);
    ASSERT_TRUE(automatic.valid() && manual.valid());
    const std::array<HANDLE, 2> both{manual.get(), automatic.get()};
    // A timeout of 0 polls: with neither event set, the wait times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both.data(), false, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(automatic.get()));
    ASSERT_TRUE(SetEvent(automatic.get())); // not counted: one wait takes it
    // Index 1 is the automatic event. The wait that reports it also resets it, so the next poll
    // times out.
    EXPECT_EQ(WaitForMultipleObjects(2, both.data(), false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both.data(), false, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(manual.get()));
    ASSERT_TRUE(SetEvent(automatic.get()));
    // With both events set and waitAll false, the lower index is reported, which is the manual
    // event at 0.
    EXPECT_EQ(WaitForMultipleObjects(2, both.data(), false, 0), WAIT_OBJECT_0) << "the first signalled";
    EXPECT_EQ(WaitForMultipleObjects(2, both.data(), false, 0), WAIT_OBJECT_0) << "a manual event stays set";
    ASSERT_TRUE(ResetEvent(manual.get()));
    // The automatic event is still set from the earlier SetEvent, because the two waits above took
    // the manual event instead.
    EXPECT_EQ(WaitForMultipleObjects(2, both.data(), false, 0), WAIT_OBJECT_0 + 1);
}

TEST(Events, SetFromAnotherThreadEndsAnInfiniteWait)
{
    const UniqueHandle event(CreateEventA(nullptr, false, false, nullptr), 0);
    const HANDLE handle = event.get();
    // The setter may run before or after the wait begins; either way the auto-reset event stays
    // set until the wait takes it.
    std::thread setter([handle] { SetEvent(handle); });
    EXPECT_EQ(WaitForMultipleObjects(1, &handle, false, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(Events, RefusesWhatIsNotAnEvent)
{
    // The event starts set, so any failure below comes from the pipe handle, not from an event
    // that is not ready.
    const UniqueHandle event(CreateEventA(nullptr, false, true, nullptr), 0);
    const UniqueHandle file = fileHandle(pipeEnd());
    const std::array<HANDLE, 2> mixed{event.get(), file.get()};
    // A handle that is not an event fails the whole wait, even though the event at index 0 is set.
    // With waitAll true the call fails even for a single event.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed.data(), false, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(1, mixed.data(), true, 0), WAIT_FAILED) << "only waitAll false";
    EXPECT_FALSE(SetEvent(file.get()));
    // A named event is refused, and the call returns 0.
    EXPECT_EQ(CreateEventA(nullptr, false, false, "named"), 0U);
}

// Each test gets a pipe: the read end stays a raw descriptor, and the write end goes through the
// handle layer. TearDown closes the reader unless the test closed it already.
class Writes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::array<int, 2> fds{};
        ASSERT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
        m_reader = fds[0];
        m_writer = fileHandle(fds[1]);
    }
    void TearDown() override
    {
        if (m_reader >= 0) {
            ::close(m_reader);
        }
    }
    int m_reader = -1;
    UniqueHandle m_writer{0};
};

TEST_F(Writes, AGoneReaderIsAnErrorNotASignal)
{
    ::close(m_reader);
    // Marked closed so that TearDown does not close it a second time.
    m_reader = -1;
    std::signal(SIGPIPE, SIG_DFL); // the call itself must keep the signal from ending us
    DWORD written = 7;
    std::error_code ec;
    EXPECT_FALSE(WriteFile(m_writer.get(), "x\n", 2, &written, 0, &ec));
    EXPECT_EQ(ec, std::errc::broken_pipe);
    EXPECT_EQ(written, 0U);
}

TEST_F(Writes, AStopEndsAWriteTheReaderDoesNotTake)
{
    // The stop event is manual-reset and already set, so the write stops as soon as the pipe is
    // full instead of waiting for a reader.
    const UniqueHandle stop(CreateEventA(nullptr, true, true, nullptr), 0);
    const std::string block(1 << 20, 'x'); // far more than a pipe holds
    DWORD written = 0;
    std::error_code ec;
    EXPECT_TRUE(WriteFile(m_writer.get(), block.data(), static_cast<DWORD>(block.size()), &written, stop.get(), &ec));
    EXPECT_FALSE(ec);
    EXPECT_GT(written, 0U);
    // The write reports success with the part the pipe took, which is more than 0 and less than
    // the whole block.
    EXPECT_LT(written, block.size());
    const std::array<HANDLE, 1> stopOnly{stop.get()};
    EXPECT_EQ(WaitForMultipleObjects(1, stopOnly.data(), false, 0), WAIT_OBJECT_0) << "looked at, not reset";
}

TEST_F(Writes, ARegularFileTakesEverything)
{
    const test::TempDir dir;
    const std::filesystem::path path = dir.write("out");
    const UniqueHandle file = fileHandle(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    const UniqueHandle stop(CreateEventA(nullptr, true, true, nullptr), 0);
    const std::string text(100000, 'y');
    DWORD written = 0;
    // Unlike the pipe, a regular file takes all 100000 bytes even though the stop event is already
    // set.
    EXPECT_TRUE(WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, stop.get()));
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(std::filesystem::file_size(path), text.size());
}

// Control handlers: each case runs in a child, which exits with the control type its handler received.
std::atomic<HANDLE> g_received{0};
std::atomic<DWORD> g_type{0xFFu};

// Stores the type before setting the event, so the child reads the right type once its wait ends.
// Returning true reports the control as taken.
bool recordControl(DWORD type)
{
    g_type.store(type);
    SetEvent(g_received.load());
    return true;
}

// The read end of the child's standard output pipe, which the ReaderGone case closes.
int g_reader = -1;

// provoke runs in the child once the handler is installed. type is the exit status the child must
// end with. outputToPipe first points standard output at a pipe.
struct ControlCase
{
    const char* name;
    std::function<void()> provoke;
    DWORD type;
    bool outputToPipe = false;
};

void PrintTo(const ControlCase& c, std::ostream* out)
{
    *out << c.name;
}

class ControlHandler : public ::testing::TestWithParam<ControlCase>
{
};

TEST_P(ControlHandler, ReceivesTheStopAsItsControlType)
{
    // Each case runs in a forked child, so the signals and anything the handler setup changes stay
    // out of the test process.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const HANDLE received = CreateEventA(nullptr, true, false, nullptr);
        g_received.store(received);
        std::array<int, 2> fds{};
        // The child's own setup failures exit with 100, 101 or 102, so a mismatch in the parent
        // shows which step went wrong.
        if (GetParam().outputToPipe && (::pipe(fds.data()) != 0 || ::dup2(fds[1], STDOUT_FILENO) < 0)) {
            ::_exit(102);
        }
        g_reader = fds[0];
        if (!SetConsoleCtrlHandler(&recordControl, true)) {
            ::_exit(100);
        }
        GetParam().provoke();
        // Waits up to 20000 ms for the handler to set the event; a timeout ends the child with
        // 101.
        const DWORD woken = WaitForMultipleObjects(1, &received, false, 20000);
        // The handler is removed before the child leaves through _exit, which skips the exit
        // handlers and destructors copied from the parent.
        SetConsoleCtrlHandler(&recordControl, false);
        ::_exit(woken == WAIT_OBJECT_0 ? static_cast<int>(g_type.load()) : 101);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the child was ended by a signal, the signal's default action ran instead of the handler.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal the handler should have had";
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(GetParam().type));
}

// SIGINT is expected as a Ctrl-C event, SIGTERM as a shutdown event, and SIGHUP as a close event.
// A standard output whose reader goes away is also expected as a close event, though nothing is
// written to it.
INSTANTIATE_TEST_SUITE_P(
    Stops, ControlHandler,
    ::testing::Values(ControlCase{"Interrupt", [] { ::kill(::getpid(), SIGINT); }, CTRL_C_EVENT},
                      ControlCase{"Terminate", [] { ::kill(::getpid(), SIGTERM); }, CTRL_SHUTDOWN_EVENT},
                      ControlCase{"HangUp", [] { ::kill(::getpid(), SIGHUP); }, CTRL_CLOSE_EVENT},
                      // Standard output is a pipe whose reader goes away while nothing is written.
                      ControlCase{"ReaderGone", [] { ::close(g_reader); }, CTRL_CLOSE_EVENT, true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace tervane::platform
