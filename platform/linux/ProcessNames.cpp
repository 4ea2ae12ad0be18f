// SPDX-License-Identifier: MIT
#include "platform/linux/ProcessNames.h"

#include "platform/linux/FileDescriptor.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tervane::platform {

namespace {

std::string readCommand(std::uint32_t id)
{
    const std::string path = "/proc/" + std::to_string(id) + "/comm";
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return {};
    }
    // The kernel keeps at most 15 bytes and a newline.
    std::array<char, 64> text{};
    const ssize_t n = ::read(file.get(), text.data(), text.size());
    if (n <= 0) {
        return {};
    }
    std::string command(text.data(), static_cast<std::size_t>(n));
    if (command.back() == '\n') {
        command.pop_back();
    }
    return command;
}

/// Whether the process the pidfd pins has not been reaped yet: until then nobody else can have its ID.
bool stillHoldsId(int pidfd)
{
    // Called directly: glibc 2.36 declares its wrapper without C linkage for C++.
    return ::syscall(SYS_pidfd_send_signal, pidfd, 0, nullptr, 0U) == 0 || errno == EPERM;
}

} // namespace

ChangeProcess ProcessNames::name(std::uint32_t id, int pidfd)
{
    if (id == 0) {
        return {}; // from outside our PID namespace: it has no ID here
    }
    if (pidfd < 0) {
        return {id, {}};
    }
    // Every event of this read whose pidfd the kernel could make came from a process alive at the read, and
    // two processes alive at once never share an ID: the first answer for an ID serves the whole read.
    if (const auto it = m_names.find(id); it != m_names.end()) {
        return {id, it->second};
    }
    std::string command = readCommand(id);
    // Read by ID first, checked against the pidfd after: had the process ended in between, the name read
    // may already be its successor's.
    if (!command.empty() && !stillHoldsId(pidfd)) {
        command.clear();
    }
    m_names.emplace(id, command);
    return {id, std::move(command)};
}

} // namespace tervane::platform
