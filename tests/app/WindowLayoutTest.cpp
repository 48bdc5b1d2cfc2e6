/*
 * Runs ScreenSizeForClient over a table of client sizes that meets both limits from each side: at
 * 399 x 129 the height less 30 is 99 and is raised to 100, and at 32767 x 32767 it is 32737 and is
 * cut to 16384.
 */
#include "app/WindowLayout.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(WindowLayout, TheScreenOfAClientAreaIsItsWidthByItsHeightLess30WithinTheLimits) {
    const struct {
        int ClientWidth, ClientHeight, ScreenWidth, ScreenHeight;
    } cases[] = {
        {1920, 1110, 1920, 1080},  // the layout of start-up: client = screen + 30 rows
        {400, 130, 400, 100},      // the smallest layout
        {401, 131, 401, 101},
        {399, 129, 400, 100},      // below it: held there
        {0, 0, 400, 100},
        {-5, -40, 400, 100},
        {16384, 16414, 16384, 16384},  // the largest --screen
        {32767, 32767, 16384, 16384},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an output that the call leaves unwritten fails.
        int width = -1;
        int height = -1;
        ScreenSizeForClient(c.ClientWidth, c.ClientHeight, width, height);
        EXPECT_EQ(width, c.ScreenWidth) << c.ClientWidth << "x" << c.ClientHeight;
        EXPECT_EQ(height, c.ScreenHeight) << c.ClientWidth << "x" << c.ClientHeight;
    }
}
