// SPDX-License-Identifier: MIT
#pragma once
// Where the About box goes on the screens, for whichever toolkit shows it: centred on the primary screen,
// or on the active window's monitor when that is another one. Pure functions: any thread.

#include <optional>
#include <vector>

namespace tervane {

/// A rectangle in screen pixels.
struct ScreenRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct ScreenPoint
{
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

/// The index in `monitors` of the monitor `rect` belongs to: the one it overlaps most, else the nearest;
/// -1 when there are none.
[[nodiscard]] int monitorOf(const ScreenRect& rect, const std::vector<ScreenRect>& monitors);

/// Where a box of `width` x `height` outer size goes: centred on `primary` (an offset that would be negative
/// becomes 0); if `activeWindow` lies on another of `monitors` than the one the box would occupy, centred
/// on the active window's monitor instead.
[[nodiscard]] ScreenPoint aboutBoxPosition(int width, int height, const ScreenRect& primary,
                                           const std::vector<ScreenRect>& monitors,
                                           const std::optional<ScreenRect>& activeWindow);

} // namespace tervane
