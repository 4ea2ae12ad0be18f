// SPDX-License-Identifier: MIT
#include "base/globals.h"

namespace tervane {

TGlobalVars GlobalVars;

} // namespace tervane
