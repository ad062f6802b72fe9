#include <gtest/gtest.h>

#include <chrono>

#include "sources/reconnect_policy.h"

namespace orsel {
namespace {

using namespace std::chrono_literals;
using TimePoint = ReconnectPolicy::TimePoint;

// Failed attempts and connections a server closes at once: 1, 2, 4 … 60 s, one outage.
TEST(ReconnectPolicy, WaitsDoubleUpToTheLongestInOneOutage) {
    ReconnectPolicy policy;
    const TimePoint t0{};
    const std::chrono::milliseconds expected[] = {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        if (i % 2) policy.connected(t0 + std::chrono::seconds(i));  // accepted, then closed
        const auto retry = policy.lost(t0 + std::chrono::seconds(i) + 10ms);
        EXPECT_EQ(retry.wait, expected[i]) << i;
        EXPECT_EQ(retry.newOutage, i == 0) << i;
    }
    EXPECT_TRUE(policy.inOutage());
}

TEST(ReconnectPolicy, OnlyASteadyConnectionOrTheUserStartsAfresh) {
    ReconnectPolicy policy;
    const TimePoint t0{};
    (void)policy.lost(t0);
    (void)policy.lost(t0 + 1s);
    policy.connected(t0 + 3s);
    auto retry = policy.lost(t0 + 3s + 59s);  // a minute less a second: still the outage
    EXPECT_EQ(retry.wait, 4s);
    EXPECT_FALSE(retry.newOutage);

    policy.connected(t0 + 70s);
    retry = policy.lost(t0 + 130s);  // lasted a minute: a new outage
    EXPECT_EQ(retry.wait, 1s);
    EXPECT_TRUE(retry.newOutage);

    policy.connected(t0 + 131s);
    policy.delivered();  // frames came: their connection's loss is said, the waits go on
    retry = policy.lost(t0 + 140s);
    EXPECT_EQ(retry.wait, 2s);
    EXPECT_TRUE(retry.newOutage);

    policy.restart();  // the user ticks the box again
    EXPECT_FALSE(policy.inOutage());
    retry = policy.lost(t0 + 141s);
    EXPECT_EQ(retry.wait, 1s);
    EXPECT_TRUE(retry.newOutage);
}

TEST(NextRetryDelay, DoublesUpToTheLongest) {
    EXPECT_EQ(NextRetryDelay(1s, 60s), 2s);
    EXPECT_EQ(NextRetryDelay(40s, 60s), 60s);
    EXPECT_EQ(NextRetryDelay(60s, 60s), 60s);
}

}  // namespace
}  // namespace orsel
