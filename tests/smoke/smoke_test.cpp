/*
 * Checks that a thread runs and that its write is visible after join.
 */
#include <gtest/gtest.h>
#include <thread>
TEST(Smoke, ThreadRuns) { int x = 0; std::thread([&] { x = 1; }).join(); EXPECT_EQ(x, 1); }
