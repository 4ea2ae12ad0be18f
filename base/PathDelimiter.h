// SPDX-License-Identifier: MIT
#pragma once
// The separator between path parts on the system we are built for; the build picks it with the platform
// backend, so no layer needs a platform #ifdef for it.

namespace tervane {

inline constexpr char kPathDelimiter = TERVANE_PATH_DELIMITER;

} // namespace tervane
