/*
 * ChannelKey lowercases a caption and turns each run of characters outside a-z and 0-9 into one
 * underscore, dropping any at either end. ChannelKeys lists the catalogue's keys in channel order,
 * checked here against a fixed list and for duplicates.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/channel_catalogue.h"

namespace {

// Example: "Current EPS -> OBC" becomes "current_eps_obc", because " -> " is one run and so yields
// a single underscore.
TEST(ChannelKey, TextsOfTheRule) {
    const struct {
        const char* caption;
        const char* key;
    } cases[] = {
        {"Current EPS -> OBC", "current_eps_obc"},
        {"Solar Curr behind Ant", "solar_curr_behind_ant"},
        {"  Leading and trailing  ", "leading_and_trailing"},
        {"--a--", "a"},
        {"Gyro X Axis (\u00B0/s)", "gyro_x_axis_s"},  // bytes of UTF-8 are outside a-z, 0-9
        {"A1b2", "a1b2"},
        {"", ""},
        {"->", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(orsel::ChannelKey(c.caption), c.key) << c.caption;
}

TEST(ChannelKey, EveryChannelHasItsOwnKey) {
    const char* expected[] = {
        "temperature",
        "current_eps_obc",
        "obc_bus_voltage",
        "eps_current",
        "eps_bus_voltage",
        "solar_curr_base",
        "solar_volt_base",
        "solar_curr_top",
        "solar_volt_top",
        "solar_curr_behind_ant",
        "solar_volt_behind_ant",
        "solar_curr_right_side",
        "solar_volt_right_side",
        "solar_curr_left_side",
        "solar_volt_left_side",
        "magn_x_axis",
        "magn_y_axis",
        "magn_z_axis",
        "acc_x_axis",
        "acc_y_axis",
        "acc_z_axis",
        "gyro_x_axis",
        "gyro_y_axis",
        "gyro_z_axis",
    };
    const auto& keys = orsel::ChannelKeys();
    for (std::size_t j = 0; j < keys.size(); ++j) EXPECT_EQ(keys[j], expected[j]) << j;
    // A set keeps one copy of each key, so equal sizes mean no two channels share a key.
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
}

}  // namespace
