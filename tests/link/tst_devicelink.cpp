// DeviceLink::sendCommand: the bytes a loopback listener receives.

#include <cstdio>
#include <string>
#include <thread>

#include "link/devicelink.h"
#include "tests/link/linktest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/nonreadinglistener.h"

using vex::DeviceSocket;

namespace {

// A recording link that closes itself at the end of a test.
class Device {
public:
    // The body runs before the member is destroyed, so the link closes while it is still whole,
    // also when a failed ASSERT leaves the test early.
    ~Device() { link.closeLink(); }
    // The reader starts only if the connection succeeded. To use the device again after a
    // successful open, close its link first.
    bool open(const LoopbackListener& peer) {
        return link.openClient("127.0.0.1", peer.portText()) && link.startReader();
    }
    RecordingLink link;
};

std::string hex(const std::string& bytes) {
    std::string out;
    // Room for a space, two hex digits and the terminator.
    char b[4];
    // The unsigned type stops bytes above 7F from being sign-extended: E9 would otherwise become
    // FFFFFFE9 and be cut off by the small buffer.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

TEST(SendCommand, ExactBytesBackToBackInCallOrder) {
    LoopbackListener peer;
    Device device;
    ASSERT_TRUE(device.open(peer));
    device.link.sendCommand("01*08!");
    // These are the six ASCII codes of the command text itself, so no terminator or line end is
    // sent with it.
    EXPECT_EQ(hex(peer.waitForBytes(6)), "30 31 2A 30 38 21");
    device.link.sendCommand("100*18!");
    device.link.sendCommand("05*15!");
    device.link.sendCommand("84*11!");
    device.link.sendCommand("37*14!");
    const std::string expected = "01*08!100*18!05*15!84*11!37*14!";
    EXPECT_EQ(peer.waitForBytes(expected.size()), expected);
    // The wait above is for the expected number of bytes only; this pause gives anything extra
    // time to arrive.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.bytes(), expected) << "nothing may follow the commands";
}

TEST(SendCommand, ReportsTheBytesHandedToTheNetwork) {
    LoopbackListener peer;
    Device device;
    ASSERT_TRUE(device.open(peer));
    EXPECT_EQ(device.link.sendCommand("01*08!"), 6);
    EXPECT_EQ(device.link.sendCommand("100*18!"), 7);
    EXPECT_EQ(peer.waitForBytes(13), "01*08!100*18!");
}

TEST(SendCommand, ClosedLinkSendsNothingNowOrLater) {
    LoopbackListener peer;
    Device device;
    EXPECT_EQ(device.link.sendCommand("01*08!"), 0);  // never opened
    ASSERT_TRUE(device.open(peer));
    device.link.closeLink();
    EXPECT_EQ(device.link.sendCommand("02*08!"), 0);  // closed for a reconnection
    ASSERT_TRUE(device.open(peer));
    device.link.sendCommand("03*08!");
    // The listener outlives both dropped commands. Seeing only the third one shows that they were
    // discarded and not kept for the next connection.
    EXPECT_EQ(peer.waitForBytes(6), "03*08!");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.bytes(), "03*08!");
}

TEST(SendCommand, NoLinkAtAll) {
    // A link that was never opened, with a device listening that it could have reached.
    LoopbackListener peer;
    {
        // The link is destroyed before the checks, so anything sent during its destruction would
        // be noticed too.
        vex::DeviceLink link;
        EXPECT_EQ(link.sendCommand("01*08!"), 0);
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.acceptedCount(), 0);
    EXPECT_EQ(peer.byteCount(), 0u) << "dropped without an open link";
}

struct TextCase {
    const char* name;
    std::string text;
    std::string wire;  // empty: nothing is sent
};

// GoogleTest prints parameters through this operator. Giving only the name keeps the long digit
// strings out of the output.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.name;
}

class SendTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(SendTexts, WireBytes) {
    const TextCase& c = GetParam();
    LoopbackListener peer;
    Device device;
    ASSERT_TRUE(device.open(peer));
    // For a refused text the wire string is empty, so the expected result is 0.
    EXPECT_EQ(device.link.sendCommand(c.text), static_cast<int>(c.wire.size()));
    // TCP keeps the order, so anything leaked from a refused text would arrive ahead of the marker
    // and break the comparison. It also shows that a refusal leaves the link usable.
    device.link.sendCommand("99*01!");  // a marker behind it
    const std::string expected = c.wire + "99*01!";
    EXPECT_EQ(peer.waitForBytes(expected.size()), expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, SendTexts,
    ::testing::Values(
        TextCase{"ValueOf100IsSevenBytes", "100*18!", "100*18!"},
        TextCase{"ValueOf5", "05*15!", "05*15!"},
        TextCase{"Longest255", std::string(255, '7'), std::string(255, '7')},
        TextCase{"Over255NotSent", std::string(256, '7'), ""},
        TextCase{"NonAsciiNotSent", "01*08!\xC3\xA9", ""},
        TextCase{"Latin1ByteNotSent", "01*08!\xE9", ""},
        TextCase{"FourByteCharacterNotSent", "01*\xF0\x9F\x98\x80!", ""},
        TextCase{"EmptySendsNothing", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(SendCommand, AfterTheDeviceClosedTheConnection) {
    LoopbackListener peer;
    Device device;
    ASSERT_TRUE(device.open(peer));
    // The connection must have been accepted before the listener can close it.
    ASSERT_TRUE(peer.waitForAccepted(1));
    peer.closeConnections();
    ASSERT_TRUE(device.link.waitForLinkLost(1));
    // Repeated sends into the dead connection must not raise the loss count above the one already
    // reported.
    for (int i = 0; i < 50; ++i) {
        device.link.sendCommand("01*08!");
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(device.link.linkLostCount(), 1);
}

TEST(SendCommand, DeviceThatStopsReadingDropsTheCommandAfterABoundedWait) {
    NonReadingListener listener;
    ASSERT_TRUE(listener.isListening());
    Device device;
    // Connects without starting a reader, since only the sending side matters here.
    ASSERT_TRUE(device.link.openClient("127.0.0.1", listener.portText()));
    const std::string chunk(65536, 'x');
    // Sends with a zero timeout fill the buffers until one takes nothing. The limit of 10000
    // rounds of 65536 bytes, about 655 MB, keeps the loop finite.
    int rounds = 0;
    while (device.link.sendBytes(chunk.data(), chunk.size(), 0) > 0 && rounds < 10000) ++rounds;
    ASSERT_LT(rounds, 10000) << "the buffers never filled";
    const auto start = SteadyClock::now();
    EXPECT_EQ(device.link.sendCommand("01*08!"), 0);
    const auto waited = msSince(start);
    // The 20 ms of slack allows for timer and clock rounding. The upper bound shows that the wait
    // really ends.
    EXPECT_GE(waited, vex::kCommandSendTimeoutMs - 20);
    EXPECT_LT(waited, 1000);
    device.link.closeLink();
}

TEST(SendCommand, ThroughTheCommandSinkInterface) {
    LoopbackListener peer;
    Device device;
    ASSERT_TRUE(device.open(peer));
    // Calling through the base reference must reach the same sending code and return the same byte
    // count.
    vex::CommandSink& sink = device.link;
    EXPECT_EQ(sink.sendCommand("21*03!"), 6);
    EXPECT_EQ(peer.waitForBytes(6), "21*03!");
}

}  // namespace
