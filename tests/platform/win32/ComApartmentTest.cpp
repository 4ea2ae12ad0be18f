// SPDX-License-Identifier: MIT
// COM for the window's thread: the apartment leaves the thread as it found it, whatever COM it had before.
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <ostream>
#include <string_view>
#include <thread>

namespace {

enum class Before
{
    None,
    SingleThreaded,
    Multithreaded,
};

struct Case
{
    std::string_view name;
    Before before;
    bool initialised; ///< what the apartment says of itself
    /// What asking for a multithreaded apartment says once the apartment has ended: S_OK when the thread has
    /// no COM left, S_FALSE while it is multithreaded, RPC_E_CHANGED_MODE while it is single-threaded.
    HRESULT afterwards;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ComApartment : public ::testing::TestWithParam<Case>
{
};

TEST_P(ComApartment, LeavesTheThreadAsItFoundIt)
{
    const Case& c = GetParam();
    // A thread of its own: COM's state belongs to the thread.
    std::thread([&c] {
        HRESULT outer = S_OK;
        if (c.before == Before::SingleThreaded) {
            outer = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        } else if (c.before == Before::Multithreaded) {
            outer = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        }
        ASSERT_EQ(outer, S_OK);
        {
            const tervane::platform::ComApartment apartment;
            EXPECT_EQ(apartment.initialised(), c.initialised);
        }
        const HRESULT probe = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(probe, c.afterwards) << std::hex << "0x" << static_cast<unsigned long>(probe);
        if (SUCCEEDED(probe)) {
            CoUninitialize();
        }
        if (c.before != Before::None) {
            CoUninitialize();
        }
    }).join();
}

INSTANTIATE_TEST_SUITE_P(Apartments, ComApartment,
                         ::testing::Values(Case{"OnAThreadWithoutCom", Before::None, true, S_OK},
                                           Case{"InsideASingleThreadedOne", Before::SingleThreaded, true,
                                                RPC_E_CHANGED_MODE},
                                           Case{"InsideAMultithreadedOne", Before::Multithreaded, false, S_FALSE}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
