// SPDX-License-Identifier: MIT
#include "present/BoxPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tervane {

namespace {

// Centres the box on the monitor. A box wider or taller than the monitor gets an offset of 0
// rather than a negative one. Example: monitor left 0, width 1920, box width 400 gives x = 0 +
// (1520 / 2) = 760; a box 2000 wide gives max(0, -40) = 0.
ScreenPoint centredOn(const ScreenRect& monitor, int width, int height)
{
    // Integer division rounds toward zero; a box larger than the monitor keeps its title bar on it.
    return {monitor.left + std::max(0, (monitor.width - width) / 2),
            monitor.top + std::max(0, (monitor.height - height) / 2)};
}

// The length shared by the ranges [start, start + length). The ends are summed in 64 bits, so a
// start near the int limit cannot overflow. Example: (0, 100) and (50, 100) give from 50, to 100,
// so 50; disjoint ranges give 0.
std::int64_t overlap(int start1, int length1, int start2, int length2)
{
    const std::int64_t from = std::max(start1, start2);
    const std::int64_t to = std::min(std::int64_t{start1} + length1, std::int64_t{start2} + length2);
    return std::max<std::int64_t>(0, to - from);
}

// How far apart two ranges lie; 0 when they touch or overlap. Ends are the last pixel, as on screen.
std::int64_t gap(int start1, int length1, int start2, int length2)
{
    // Example: (0, 100) ends at 99 and (150, 10) starts at 150, so the first term is 150 - 99 =
    // 51. The other term is negative, so the result is 51.
    const std::int64_t end1 = std::int64_t{start1} + length1 - 1;
    const std::int64_t end2 = std::int64_t{start2} + length2 - 1;
    return std::max({std::int64_t{start2} - end1, std::int64_t{start1} - end2, std::int64_t{0}});
}

} // namespace

int monitorOf(const ScreenRect& rect, const std::vector<ScreenRect>& monitors)
{
    // First pass: the area must be strictly greater than the best so far, starting from 0. Only a
    // positive overlap can win, and on a tie the earlier monitor keeps it.
    int best = -1;
    std::int64_t bestArea = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const ScreenRect& m = monitors[i];
        const std::int64_t area =
            overlap(rect.left, rect.width, m.left, m.width) * overlap(rect.top, rect.height, m.top, m.height);
        if (area > bestArea) {
            best = static_cast<int>(i);
            bestArea = area;
        }
    }
    if (best >= 0) {
        return best;
    }
    // Reached only when the rectangle overlaps no monitor, or has no area. The nearest monitor is
    // the one with the smallest squared distance between the closest edges. Ties again go to the
    // earlier index. With no monitors both loops are skipped and -1 comes back.
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const ScreenRect& m = monitors[i];
        const std::int64_t dx = gap(rect.left, rect.width, m.left, m.width);
        const std::int64_t dy = gap(rect.top, rect.height, m.top, m.height);
        if (dx * dx + dy * dy < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = dx * dx + dy * dy;
        }
    }
    return best;
}

ScreenPoint aboutBoxPosition(int width, int height, const ScreenRect& primary, const std::vector<ScreenRect>& monitors,
                             const std::optional<ScreenRect>& activeWindow)
{
    const ScreenPoint onPrimary = centredOn(primary, width, height);
    if (!activeWindow) {
        return onPrimary;
    }
    // The box's monitor is measured where the box would actually land, so it does not matter
    // whether `primary` also appears in `monitors`.
    const int boxMonitor = monitorOf({onPrimary.x, onPrimary.y, width, height}, monitors);
    const int activeMonitor = monitorOf(*activeWindow, monitors);
    // monitorOf gives -1 only for an empty list. Any other value is therefore a valid index for
    // the lookup below.
    if (activeMonitor < 0 || activeMonitor == boxMonitor) {
        return onPrimary;
    }
    return centredOn(monitors[static_cast<std::size_t>(activeMonitor)], width, height);
}

} // namespace tervane
