// SPDX-License-Identifier: MIT
#pragma once
// Whether this process runs under Wine rather than Windows. Wine's directory watching is built on inotify and
// has faults Windows does not; the tests that meet one skip under Wine and name it. Any thread.

namespace tervane::platform {

bool runningUnderWine();

} // namespace tervane::platform
