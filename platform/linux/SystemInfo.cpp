// SPDX-License-Identifier: MIT
// Facts about the running system the front end asks the platform layer for.
#include "base/PathDelimiter.h"
#include "platform/Platform.h"
#include "platform/linux/FileDescriptor.h"
#include "platform/linux/PlatformErrors.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tervane::platform {

namespace {

// Anything but a regular file of a sane size is refused: a link to /dev/zero or /dev/urandom would be
// read until memory ran out, and a FIFO would wait for a writer.
std::error_code wholeFileRefusal(const struct stat& info)
{
    if (S_ISDIR(info.st_mode)) {
        return {EISDIR, std::generic_category()};
    }
    if (!S_ISREG(info.st_mode)) {
        return makeError(PlatformError::NotRegularFile);
    }
    if (static_cast<std::uint64_t>(info.st_size) > kWholeFileLimit) {
        return {EFBIG, std::generic_category()};
    }
    return {};
}

} // namespace

std::string_view DefaultDirectory()
{
    return "/";
}

char PathDelimiter()
{
    return kPathDelimiter;
}

bool ChangeNotificationAvailable(std::error_code* ec)
{
    const FileDescriptor probe(::inotify_init1(IN_CLOEXEC));
    // Only a kernel built without inotify lacks it. Running out of instances or descriptors is a watch that
    // cannot start, which the watch itself says with the limit to raise.
    const bool missing = !probe.valid() && errno == ENOSYS;
    if (ec != nullptr) {
        *ec = missing ? std::error_code{ENOSYS, std::generic_category()} : std::error_code{};
    }
    return !missing;
}

std::string SystemErrorText(const std::error_code& ec)
{
    std::string text = ec.message();
    while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

std::string ExecutablePath()
{
    // The link's length is not known in advance; grow until readlink no longer fills the buffer.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            return {buffer.data(), static_cast<std::size_t>(n)};
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool ReadWholeFile(std::string_view fileName, DWORD /*shareMode*/, std::string& contents, std::error_code* ec)
{
    // POSIX has no sharing modes: an open file never locks anybody out, which is what any share mode the
    // callers ask for allows.
    const auto fail = [ec](std::error_code error) {
        if (ec != nullptr) {
            *ec = error;
        }
        return false;
    };
    const auto failErrno = [&fail](int error) { return fail(std::error_code(error, std::generic_category())); };
    const std::string path(fileName);
    // Judged before the open, because opening a device can itself do something (rewind a tape, raise a
    // modem line); and again on the open file, in case the path was swapped in between.
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0) {
        return failErrno(errno);
    }
    if (const std::error_code refusal = wholeFileRefusal(info)) {
        return fail(refusal);
    }
    // O_NONBLOCK keeps a FIFO swapped in after the check from hanging the open.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) {
        return failErrno(errno);
    }
    if (::fstat(file.get(), &info) != 0) {
        return failErrno(errno);
    }
    if (const std::error_code refusal = wholeFileRefusal(info)) {
        return fail(refusal);
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failErrno(errno);
        }
        if (n == 0) {
            break;
        }
        // A file that grows while it is read is held to the same bound.
        if (content.size() + static_cast<std::size_t>(n) > kWholeFileLimit) {
            return failErrno(EFBIG);
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    contents = std::move(content);
    if (ec != nullptr) {
        ec->clear();
    }
    return true;
}

std::string TypeName(const std::type_info& type)
{
    const char* mangled = type.name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                                &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

} // namespace tervane::platform
