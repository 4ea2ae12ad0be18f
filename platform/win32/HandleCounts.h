// SPDX-License-Identifier: MIT
#pragma once
// How many directory handles and completion ports of ours are open: the Windows backend's account, which
// the engine tests read to see that a watch releases what it took. Any thread.

#include <cstddef>

namespace tervane::platform {

struct OpenHandleCounts
{
    std::size_t directories = 0;
    std::size_t ports = 0;
};

OpenHandleCounts openHandleCounts();

} // namespace tervane::platform
