// A call that outlasts its deadline leaves the caller free at the deadline; one that ends in time
// gives its result.
#include "link/call_within.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(CallWithin, GivesTheResultOfACallThatEndsInTime) {
    const auto result = CallWithin(Clock::now() + 5s, [] { return std::string("found"); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "found");
}

TEST(CallWithin, StopsWaitingAtTheDeadlineAndTheLateCallStillEnds) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const auto start = Clock::now();
    const auto result = CallWithin(start + 100ms, [finished] {
        std::this_thread::sleep_for(600ms);
        finished->store(true);
        return std::make_unique<int>(7); // owned by the call's state, freed when it ends
    });
    const auto waited = Clock::now() - start;
    EXPECT_FALSE(result.has_value());
    EXPECT_GE(waited, 90ms);
    EXPECT_LT(waited, 500ms);
    EXPECT_FALSE(finished->load());
    while (!finished->load()) {
        std::this_thread::sleep_for(20ms);
    }
}
} // namespace
