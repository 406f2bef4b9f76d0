// The wire format of a device command.

#include <gtest/gtest.h>

#include "link/commandstring.h"

namespace {

TEST(CommandString, WellFormed) {
    for (const char* good : {"01*08!", "37*14!", "05*15!", "100*18!", "00*20!"}) {
        EXPECT_TRUE(vex::isWellFormedCommand(good)) << good;
    }
    for (const char* bad :
         {"", "1*08!", "1000*18!", "01*8!", "01*080!", "01x08!", "01*08?", "0a*08!", "01*0b!",
          "01*08!\n", " 01*08!", "01*00!", "01*21!", "99*04x", "101*18!", "099*18!"}) {
        EXPECT_FALSE(vex::isWellFormedCommand(bad)) << bad;
    }
}

// The shape alone: digits where digits go, whatever their values.
TEST(CommandString, Shape) {
    for (const char* shaped : {"01*08!", "100*18!", "99*99!", "200*18!", "00*00!", "999*21!"}) {
        EXPECT_TRUE(vex::hasCommandShape(shaped)) << shaped;
    }
    for (const char* unshaped :
         {"", "1*08!", "1000*18!", "01*8!", "01*080!", "01x08!", "01*08?", "0a*08!", "01*0b!",
          "01*08!\n", " 01*08!", "01**08!", "*01*08!", "01*08", "01*!", "!"}) {
        EXPECT_FALSE(vex::hasCommandShape(unshaped)) << unshaped;
    }
}

// A well-formed command always has the shape; the shape without the form is what no control
// sends.
TEST(CommandString, WellFormedHasTheShape) {
    for (const char* good : {"01*08!", "37*14!", "100*18!", "00*20!"}) {
        EXPECT_TRUE(vex::hasCommandShape(good)) << good;
    }
    for (const char* shapedOnly : {"01*00!", "01*21!", "101*18!", "099*18!", "99*99!"}) {
        EXPECT_TRUE(vex::hasCommandShape(shapedOnly)) << shapedOnly;
        EXPECT_FALSE(vex::isWellFormedCommand(shapedOnly)) << shapedOnly;
    }
}

}  // namespace
