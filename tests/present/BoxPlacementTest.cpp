// SPDX-License-Identifier: MIT
#include "present/BoxPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace tervane {
namespace {

// One placement: the box's width and height, the primary screen, every monitor, the active window
// if there is one, and the expected top-left corner.
struct PlacementCase
{
    const char* name;
    int width;
    int height;
    ScreenRect primary;
    std::vector<ScreenRect> monitors;
    std::optional<ScreenRect> active;
    ScreenPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class Placement : public ::testing::TestWithParam<PlacementCase>
{
};

// The rule both windows place their About box by; the Qt window's own table checks it through Qt's types.
TEST_P(Placement, CentresOnThePrimaryOrOnTheActiveWindowsMonitor)
{
    const PlacementCase& c = GetParam();
    // Traced for NoActiveWindow: (1920 - 390) / 2 = 765 and (1080 - 247) / 2 = 416, with the half
    // pixel dropped.
    const ScreenPoint at = aboutBoxPosition(c.width, c.height, c.primary, c.monitors, c.active);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
}

const ScreenRect kHd{0, 0, 1920, 1080};
// A second monitor that starts at x = 1920, just right of kHd; for a 390 by 247 box its centre is
// 1920 + 445 = 2365, 388.
const ScreenRect kRight{1920, 0, 1280, 1024};

// ActiveMostlyOnThePrimary spans x from 1500 to 2300: 420 pixels lie on kHd and 380 on kRight, so
// the primary wins. A box larger than its screen is clamped to 0, 0.
INSTANTIATE_TEST_SUITE_P(
    Screens, Placement,
    ::testing::Values(
        PlacementCase{"NoActiveWindow", 390, 247, kHd, {kHd}, std::nullopt, {765, 416}},
        PlacementCase{
            "OddRemaindersRoundTowardZero", 391, 248, {0, 0, 1025, 769}, {{0, 0, 1025, 769}}, std::nullopt, {317, 260}},
        PlacementCase{"LargerThanTheScreen", 900, 700, {0, 0, 800, 600}, {{0, 0, 800, 600}}, {}, {0, 0}},
        PlacementCase{
            "ActiveOnTheOtherMonitor", 390, 247, kHd, {kHd, kRight}, ScreenRect{2000, 100, 800, 600}, {2365, 388}},
        PlacementCase{
            "ActiveMostlyOnThePrimary", 390, 247, kHd, {kHd, kRight}, ScreenRect{1500, 100, 800, 600}, {765, 416}},
        PlacementCase{"ActiveOffEveryMonitorTakesTheNearest",
                      390,
                      247,
                      kHd,
                      {kHd, kRight},
                      ScreenRect{3500, 2000, 300, 200},
                      {2365, 388}}),
    [](const ::testing::TestParamInfo<PlacementCase>& param) { return param.param.name; });

} // namespace
} // namespace tervane
