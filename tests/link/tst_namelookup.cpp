// vex::lookUpHost: dotted text, names, and walking away from a look-up.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "link/namelookup.h"
#include "tests/link/linktest.h"

using vex::lookUpHost;
using vex::LookupResult;

namespace {

TEST(NameLookup, DottedTextIsTakenAsItIs) {
    std::uint32_t address = 0;
    EXPECT_EQ(lookUpHost("10.0.0.9", address), LookupResult::Found);
    // The address is a number in host byte order with the first part on top: 10, 0, 0, 9 gives 0A
    // 00 00 09.
    EXPECT_EQ(address, 0x0A000009u);
    EXPECT_EQ(lookUpHost("255.255.255.255", address), LookupResult::Found);
    // This valid address equals kNoAddress, so callers must go by the result and not by the
    // address.
    EXPECT_EQ(address, vex::kNoAddress);
}

TEST(NameLookup, EmptyAndNulNamesAreNotFound) {
    std::uint32_t address = 0;
    EXPECT_EQ(lookUpHost("", address), LookupResult::NotFound);
    EXPECT_EQ(address, vex::kNoAddress);
    // Reset so that the check below proves the call itself wrote kNoAddress.
    address = 0;
    // Nine characters and the NUL make 10. Read as a C string this would pass for a good address.
    EXPECT_EQ(lookUpHost(std::string("127.0.0.1\0", 10), address), LookupResult::NotFound);
    EXPECT_EQ(address, vex::kNoAddress);
}

TEST(NameLookup, NamesAreLookedUp) {
    REQUIRE_NETNS();
    std::uint32_t address = 0;
    EXPECT_EQ(lookUpHost("localhost", address), LookupResult::Found);
    EXPECT_EQ(address, 0x7F000001u);
    // Shorthand without four parts: the last number fills the remaining three bytes, giving
    // 127.0.0.1.
    EXPECT_EQ(lookUpHost("127.1", address), LookupResult::Found);
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(lookUpHost("no-such-host.invalid", address), LookupResult::NotFound);
    EXPECT_EQ(address, vex::kNoAddress);
}

TEST(NameLookup, SignalledCancelAbandonsANameAtOnce) {
    REQUIRE_NETNS();
    // Starting the counter at 1 makes the descriptor readable, and so signalled, before the call.
    const int cancel = ::eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(cancel, 0);
    std::uint32_t address = 0;
    const auto start = SteadyClock::now();
    EXPECT_EQ(lookUpHost("localhost", address, cancel), LookupResult::Abandoned);
    EXPECT_LT(msSince(start), 100);
    EXPECT_EQ(address, vex::kNoAddress);
    // Dotted text needs no look-up, so there is nothing to abandon.
    EXPECT_EQ(lookUpHost("127.0.0.1", address, cancel), LookupResult::Found);
    EXPECT_EQ(address, 0x7F000001u);
    ::close(cancel);
}

TEST(NameLookup, UnsignalledCancelAndFarDeadlineLetTheLookUpFinish) {
    REQUIRE_NETNS();
    // A counter of 0 is never readable, so nothing cancels.
    const int cancel = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(cancel, 0);
    std::uint32_t address = 0;
    EXPECT_EQ(lookUpHost("localhost", address, cancel, SteadyClock::now() + 10s),
              LookupResult::Found);
    EXPECT_EQ(address, 0x7F000001u);
    ::close(cancel);
}

}  // namespace
