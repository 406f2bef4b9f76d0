// SendCommand: the bytes a loopback listener receives.

#include <string>
#include <thread>

#include "LinkTestSupport.h"
#include "LoopbackPeer.h"
#include "link/CommandString.h"
#include "link/SendCommand.h"
#include "link/SocketManager.h"

namespace {

// Installs a link as g_pDeviceLink for one test.
class DeviceLink {
public:
    DeviceLink() { g_pDeviceLink = &link; }
    ~DeviceLink() {
        // Cleared first, so the global never points at a link that is being closed or destroyed.
        g_pDeviceLink = nullptr;
        link.CloseLink();
    }
    // The reader starts only if the connection was made. A test may call this again after
    // CloseLink to reconnect.
    bool Open(const LoopbackPeer& peer) {
        return link.OpenClient("127.0.0.1", peer.PortText()) && link.StartReader();
    }
    RecordingLink link;
};

std::string Hex(const std::string& bytes) {
    std::string out;
    // Holds a space, two digits and the terminator. The unsigned loop variable keeps bytes from
    // 0x80 up at two digits; "01*" becomes "30 31 2A".
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

TEST(SendCommand, ExactBytesBackToBackInCallOrder) {
    LoopbackPeer peer;
    DeviceLink device;
    ASSERT_TRUE(device.Open(peer));
    SendCommand(u"01*08!");
    EXPECT_EQ(Hex(peer.WaitForBytes(6)), "30 31 2A 30 38 21");
    SendCommand(u"100*18!");
    SendCommand(u"05*15!");
    SendCommand(u"84*11!");
    SendCommand(u"37*14!");
    const std::string expected = "01*08!100*18!05*15!84*11!37*14!";
    EXPECT_EQ(peer.WaitForBytes(expected.size()), expected);
    // WaitForBytes returns as soon as the length is reached, so a stray byte behind the last
    // command would show only after this pause.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.Bytes(), expected) << "nothing may follow the commands";
}

// The peer gathers the bytes of all its connections in one buffer. Had either early command been
// kept for later, it would stand in that buffer beside 03*08! and break the comparison.
TEST(SendCommand, ClosedLinkSendsNothingNowOrLater) {
    LoopbackPeer peer;
    DeviceLink device;
    SendCommand(u"01*08!");  // never opened
    ASSERT_TRUE(device.Open(peer));
    device.link.CloseLink();
    SendCommand(u"02*08!");  // closed for a reconnection
    ASSERT_TRUE(device.Open(peer));
    SendCommand(u"03*08!");
    EXPECT_EQ(peer.WaitForBytes(6), "03*08!");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(peer.Bytes(), "03*08!");
}

// Passes if the call returns at all with the global null.
TEST(SendCommand, NoLinkAtAll) {
    g_pDeviceLink = nullptr;
    SendCommand(u"01*08!");
    SUCCEED() << "dropped without a link object";
}

struct TextCase {
    const char* name;
    std::u16string text;
    std::string wire;  // empty: nothing is sent
};

// Lets gtest print the case name in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TextCase& c) {
    return os << c.name;
}

class SendTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(SendTexts, WireBytes) {
    const TextCase& c = GetParam();
    LoopbackPeer peer;
    DeviceLink device;
    ASSERT_TRUE(device.Open(peer));
    SendCommand(c.text);
    // Shows that a text was dropped without a long wait: commands arrive in order, so for an empty
    // wire the buffer must begin with the marker itself.
    SendCommand(u"99*01!");  // a marker behind it
    const std::string expected = c.wire + "99*01!";
    EXPECT_EQ(peer.WaitForBytes(expected.size()), expected);
}

// The length limit is probed from both sides: 255 characters arrive whole, 256 send nothing and
// are not cut short. One bad character also drops the valid command in front of it. The lambda
// turns each name into the test's suffix, so names must be unique and fit an identifier.
INSTANTIATE_TEST_SUITE_P(
    Texts, SendTexts,
    ::testing::Values(TextCase{"ValueOf100IsSevenBytes", u"100*18!", "100*18!"},
                      TextCase{"ValueOf5", u"05*15!", "05*15!"},
                      TextCase{"Longest255", std::u16string(255, u'7'), std::string(255, '7')},
                      TextCase{"Over255NotSent", std::u16string(256, u'7'), ""},
                      TextCase{"NonAsciiNotSent", u"01*08!\u00e9", ""},
                      TextCase{"SurrogatePairNotSent", u"01*\U0001F600!", ""},
                      TextCase{"EmptySendsNothing", u"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendCommand, AfterTheDeviceClosedTheConnection) {
    LoopbackPeer peer;
    DeviceLink device;
    ASSERT_TRUE(device.Open(peer));
    // CloseConnections reaches only connections already accepted, so the accept has to come first.
    ASSERT_TRUE(peer.WaitForAccepted(1));
    peer.CloseConnections();
    ASSERT_TRUE(device.link.WaitForEvents(1));
    // Repeated because a first write after the other side closed can still succeed; the error may
    // show only on a later one.
    for (int i = 0; i < 50; ++i) {
        SendCommand(u"01*08!");
        std::this_thread::sleep_for(1ms);
    }
    // One event in total: the failing sends must not report the loss again.
    EXPECT_EQ(device.link.Events(), std::vector<int>{CSocketComm::LINK_ABANDONED});
}

TEST(SendCommand, DeviceThatStopsReadingDropsTheCommandAfterABoundedWait) {
    NonReadingListener listener;
    ASSERT_TRUE(listener.Listening());
    DeviceLink device;
    ASSERT_TRUE(device.link.OpenClient("127.0.0.1", listener.PortText()));
    // Sent over and over until SendBytes takes nothing more, so the command below finds full
    // buffers. The cap of 10000 rounds, about 655 MB, ends the loop if they never fill.
    const std::string chunk(65536, 'x');
    int rounds = 0;
    while (device.link.SendBytes(chunk.data(), chunk.size(), 0) > 0 && rounds < 10000) ++rounds;
    ASSERT_LT(rounds, 10000) << "the buffers never filled";
    const auto start = SteadyClock::now();
    EXPECT_EQ(SendCommandCounted(u"01*08!"), 0);
    const auto waited = MsSince(start);
    // The lower bound shows that the send waited and did not fail at once, with 20 ms of slack;
    // the upper one shows that the wait ends.
    EXPECT_GE(waited, kCommandSendTimeoutMs - 20);
    EXPECT_LT(waited, 1000);
    device.link.CloseLink();
}

TEST(CommandString, WellFormed) {
    for (const char* good : {"01*08!", "37*14!", "05*15!", "100*18!", "00*20!"}) {
        EXPECT_TRUE(IsWellFormedCommand(good)) << good;
    }
    // Together the lists mark the edges: 100 passes as first number but 101 and 099 do not, and
    // the second passes at 20 but fails at 00 and 21. Extra characters before or after are refused
    // too, even a newline.
    for (const char* bad : {"", "1*08!", "1000*18!", "01*8!", "01*080!", "01x08!", "01*08?",
                            "0a*08!", "01*0b!", "01*08!\n", " 01*08!", "01*00!",
                            "01*21!", "99*04x", "101*18!", "099*18!"}) {
        EXPECT_FALSE(IsWellFormedCommand(bad)) << bad;
    }
}

}  // namespace
