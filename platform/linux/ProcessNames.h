// SPDX-License-Identifier: MIT
#pragma once
// Names the process behind each fanotify event. The event brings a pidfd that pins the process it came from;
// a command name read from /proc by ID is kept only while that process still holds the ID, so an ID the
// system has handed on never lends the newcomer's name to the one that made the change. A name is read
// once per read of the fanotify queue and process: cheap in a storm, never older than the read. Backend
// thread only.

#include "platform/Platform.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace tervane::platform {

class ProcessNames
{
public:
    /// The fanotify queue was read again: the names read so far may be out of date (a program ran another,
    /// or ended) and are read again when next asked for.
    void nextRead() { m_names.clear(); }

    /// The process `id` as one event of the current read gave it, with that event's pidfd (negative where the
    /// kernel had none: the process had ended by the read). The pidfd stays the caller's to close.
    ChangeProcess name(std::uint32_t id, int pidfd);

private:
    std::unordered_map<std::uint32_t, std::string> m_names; ///< this read's; "" for a process that has ended
};

} // namespace tervane::platform
