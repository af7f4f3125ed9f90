/*
 * Checks that the offline switch makes IsInternetConnected report no connection.
 */
#include "foundation/Network.h"

#include <gtest/gtest.h>

TEST(NetworkTest, OfflineSwitchMeansNotConnected) {
    SetOfflineSwitch(true);
    EXPECT_FALSE(IsInternetConnected());
    SetOfflineSwitch(false);
}
