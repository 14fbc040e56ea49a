/*
 * Checks that the builder reports a version string that is not empty.
 */
#include <gtest/gtest.h>

#include "builder/version.h"

TEST(Builder, ReportsItsVersion) { EXPECT_STRNE(SetwrightVersion(), ""); }
