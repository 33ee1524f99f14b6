// One suite over every CAN endpoint, opened by name as the tracker opens it:
// open, frames both ways, a receive's time-out, a send while a receive waits,
// bad frames from the peer and a link that is lost and comes back. Each
// endpoint runs it against a peer of its own: SLCAN a pseudo-terminal behind a
// link, SocketCAN a second raw socket on a virtual interface (ORBIVEX_TEST_VCAN,
// default vcan0). An endpoint this machine cannot host is skipped with the
// reason; a case that its link cannot show (a kernel passes only well-formed
// frames) is skipped with the reason too.
#include <gtest/gtest.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/can/CanChannel.h"
#include "platform/can/CanEndpointFactory.h"
#include "platform/can/Slcan.h"
#include "platform/can/SocketCan.h"
#include "testkit/Pty.h"

namespace {

using namespace std::chrono_literals;

// The far side of an endpoint.
class Peer {
 public:
  virtual ~Peer() = default;
  // Why this machine cannot host the endpoint; empty when it can.
  virtual std::string Unavailable() const = 0;
  // The name OpenCanEndpoint and CanChannel take.
  virtual std::string Name() const = 0;
  // A frame from the peer.
  virtual void Send(const CanFrame& frame) = 0;
  // The next frame the endpoint sent, skipping what is not a frame.
  virtual std::optional<CanFrame> Receive(int waitMs) = 0;
  // Bytes no frame could be; false when the link cannot carry them.
  virtual bool SendBadFrames() = 0;
  // The link goes away, and a new one comes under the same name: false when
  // this machine does not let the test do it.
  virtual bool Lose() = 0;
  virtual bool Return() = 0;
};

class SlcanPeer : public Peer {
 public:
  SlcanPeer() : pty_(std::make_unique<Pty>()) {
    if (pty_->Valid()) link_.PointAt(*pty_);
  }
  std::string Unavailable() const override { return pty_->Valid() ? "" : "no pseudo-terminal"; }
  std::string Name() const override { return link_.Name(); }
  void Send(const CanFrame& frame) override { pty_->Write(FormatSlcanFrame(frame)); }
  std::optional<CanFrame> Receive(int waitMs) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (frames_.empty() && std::chrono::steady_clock::now() < until) reader_.Feed(pty_->Read(1, 10), frames_);
    if (frames_.empty()) return std::nullopt;
    const CanFrame frame = frames_.front();
    frames_.erase(frames_.begin());
    return frame;
  }
  bool SendBadFrames() override {
    pty_->Write("t800\rt1232AA\rgarbage\rT200000000\r\x01\x02\r");
    return true;
  }
  bool Lose() override {
    link_.Unplug();
    pty_->Close();
    return true;
  }
  bool Return() override {
    pty_ = std::make_unique<Pty>();
    if (!pty_->Valid()) return false;
    link_.PointAt(*pty_);
    return true;
  }

 private:
  std::unique_ptr<Pty> pty_;
  PtyLink link_;        // after the terminal, so that its name goes first
  SlcanReader reader_;  // the endpoint's commands ("S6", "O") are skipped
  std::vector<CanFrame> frames_;
};

class SocketCanPeer : public Peer {
 public:
  SocketCanPeer() : interface_(std::getenv("ORBIVEX_TEST_VCAN") ? std::getenv("ORBIVEX_TEST_VCAN") : "vcan0") {
    UniqueFd probe(::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW));
    if (!probe.Valid()) {
      why_ = std::string("this kernel has no SocketCAN (") + std::strerror(errno) + ")";
    } else if (::if_nametoindex(interface_.c_str()) == 0) {
      why_ = "no interface " + interface_ + " (ip link add " + interface_ + " type vcan && ip link set " + interface_ +
             " up)";
    } else {
      socket_ = Bind();
      if (!socket_.Valid()) why_ = "cannot bind a raw socket to " + interface_;
    }
  }
  std::string Unavailable() const override { return why_; }
  std::string Name() const override { return interface_; }
  void Send(const CanFrame& frame) override {
    const can_frame raw = ToSocketCan(frame);
    [[maybe_unused]] ssize_t n = ::send(socket_.Get(), &raw, sizeof raw, 0);
  }
  std::optional<CanFrame> Receive(int waitMs) override {
    pollfd ready{socket_.Get(), POLLIN, 0};
    can_frame raw{};
    CanFrame frame;
    if (::poll(&ready, 1, waitMs) != 1 || ::recv(socket_.Get(), &raw, sizeof raw, 0) != ssize_t{sizeof raw} ||
        !FromSocketCan(raw, frame))
      return std::nullopt;
    return frame;
  }
  bool SendBadFrames() override { return false; }
  bool Lose() override { return SetUp(false); }
  bool Return() override {
    if (!SetUp(true)) return false;
    socket_ = Bind();
    return socket_.Valid();
  }

 private:
  UniqueFd Bind() const {
    UniqueFd s(::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW));
    sockaddr_can address{};
    address.can_family = AF_CAN;
    address.can_ifindex = static_cast<int>(::if_nametoindex(interface_.c_str()));
    if (!s.Valid() || ::bind(s.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return UniqueFd();
    return s;
  }
  // Brings the interface up or down; needs the right to administer the network.
  bool SetUp(bool up) const {
    UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, interface_.c_str(), IFNAMSIZ - 1);
    if (!s.Valid() || ::ioctl(s.Get(), SIOCGIFFLAGS, &request) != 0) return false;
    request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    return ::ioctl(s.Get(), SIOCSIFFLAGS, &request) == 0;
  }

  std::string interface_;
  std::string why_;
  UniqueFd socket_;
};

CanFrame Frame(uint32_t id, std::initializer_list<uint8_t> data, bool extended = false, bool remote = false) {
  CanFrame f;
  f.id = id;
  f.extended = extended;
  f.remote = remote;
  for (uint8_t byte : data) f.data[f.length++] = byte;
  return f;
}

void ExpectSame(const std::optional<CanFrame>& got, const CanFrame& sent) {
  ASSERT_TRUE(got) << "no frame " << std::hex << sent.id;
  EXPECT_EQ(got->id, sent.id);
  EXPECT_EQ(got->extended, sent.extended);
  EXPECT_EQ(got->remote, sent.remote);
  EXPECT_EQ(got->length, sent.length);
  if (!sent.remote) {
    EXPECT_EQ(std::memcmp(got->data, sent.data, sent.length), 0);
  }
}

struct Endpoint {
  const char* name;
  std::unique_ptr<Peer> (*peer)();
};
void PrintTo(const Endpoint& e, std::ostream* os) { *os << e.name; }

class EndpointSuite : public ::testing::TestWithParam<Endpoint> {
 protected:
  void SetUp() override {
    peer_ = GetParam().peer();
    if (!peer_->Unavailable().empty()) GTEST_SKIP() << peer_->Unavailable();
    endpoint_ = OpenCanEndpoint(peer_->Name());
    ASSERT_NE(endpoint_, nullptr) << peer_->Name();
    ASSERT_EQ(endpoint_->SetBitrate(500), 0);
    ASSERT_EQ(endpoint_->BusOn(), 0);
  }
  std::optional<CanFrame> Received(int timeoutMs) {
    CanFrame frame;
    return endpoint_->Receive(frame, timeoutMs) == 1 ? std::optional(frame) : std::nullopt;
  }

  std::unique_ptr<Peer> peer_;
  std::unique_ptr<CanEndpoint> endpoint_;
};

TEST_P(EndpointSuite, OpensByNameAndGoesOnAndOffTheBus) {
  EXPECT_EQ(endpoint_->BusOff(), 0);
  EXPECT_EQ(endpoint_->BusOn(), 0);
  EXPECT_EQ(OpenCanEndpoint(peer_->Name() + "x"), nullptr);
}

TEST_P(EndpointSuite, FramesPassBothWaysAsTheyWere) {
  const CanFrame frames[] = {Frame(0x6DF, {0x14, 0xFE}), Frame(0x7FF, {}), Frame(0x123, {1, 2, 3, 4, 5, 6, 7, 8}),
                             Frame(0x1234ABCD, {0xAA}, true), Frame(0x351, {}, false, true)};
  for (const CanFrame& f : frames) {
    EXPECT_EQ(endpoint_->Send(f), 0);
    ExpectSame(peer_->Receive(3000), f);
    peer_->Send(f);
    ExpectSame(Received(3000), f);
  }
}

TEST_P(EndpointSuite, AReceiveWaitsOutItsTimeOutOrEndsWithTheFrame) {
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(Received(100));
  EXPECT_GE(std::chrono::steady_clock::now() - began, 99ms);  // waits are counted in whole milliseconds

  std::thread late([&] {
    std::this_thread::sleep_for(50ms);
    peer_->Send(Frame(0x100, {7}));
  });
  ExpectSame(Received(5000), Frame(0x100, {7}));
  late.join();
}

TEST_P(EndpointSuite, ASendDoesNotWaitForAReceiveInProgress) {
  std::atomic<bool> receiveEnded{false};
  std::thread receiver([&] {
    EXPECT_TRUE(Received(5000));
    receiveEnded = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(endpoint_->Send(Frame(0x351, {1})), 0);
  ExpectSame(peer_->Receive(3000), Frame(0x351, {1}));
  EXPECT_FALSE(receiveEnded);
  peer_->Send(Frame(0x100, {}));
  receiver.join();
}

TEST_P(EndpointSuite, BadFramesFromThePeerArePassedOver) {
  if (!peer_->SendBadFrames()) GTEST_SKIP() << "the kernel passes only well-formed frames";
  peer_->Send(Frame(0x690, {2}));
  ExpectSame(Received(3000), Frame(0x690, {2}));
  EXPECT_FALSE(Received(100));
}

TEST_P(EndpointSuite, ALostLinkFailsTheEndpoint) {
  if (!peer_->Lose()) GTEST_SKIP() << "cannot take " << peer_->Name() << " away here";
  CanFrame frame;
  EXPECT_EQ(endpoint_->Receive(frame, 3000), -1);
  EXPECT_EQ(endpoint_->Send(Frame(0x351, {})), -1);
}

TEST_P(EndpointSuite, AChannelWaitsOutALostLinkAndTakesItBackWhenItReturns) {
  endpoint_.reset();  // a serial device is this process's alone: the channel opens its own
  CanChannel channel(peer_->Name(), false);
  ASSERT_EQ(channel.Connect(), 0);
  ASSERT_EQ(channel.SetBitrate(500), 0);
  ASSERT_EQ(channel.BusOn(), 0);
  if (!peer_->Lose()) GTEST_SKIP() << "cannot take " << peer_->Name() << " away here";

  // While it is away receives time out and sends are dropped.
  CanFrame frame;
  EXPECT_EQ(channel.Receive(frame, 50), 0);
  EXPECT_EQ(channel.Send(Frame(0x351, {})), -1);
  EXPECT_EQ(channel.Receive(frame, 50), 0);

  ASSERT_TRUE(peer_->Return());
  int received = 0;
  for (int i = 0; i < 100 && received != 1; ++i) {
    peer_->Send(Frame(0x690, {3}));
    received = channel.Receive(frame, 50);
  }
  ASSERT_EQ(received, 1);
  EXPECT_EQ(frame.id, 0x690u);
  // A new terminal echoes what came before the endpoint made it raw.
  while (peer_->Receive(100)) {
  }
  EXPECT_EQ(channel.Send(Frame(0x351, {4})), 0);
  ExpectSame(peer_->Receive(3000), Frame(0x351, {4}));
  EXPECT_EQ(channel.BusOff(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, EndpointSuite,
    ::testing::Values(Endpoint{"Slcan", [] { return std::unique_ptr<Peer>(std::make_unique<SlcanPeer>()); }},
                      Endpoint{"SocketCan", [] { return std::unique_ptr<Peer>(std::make_unique<SocketCanPeer>()); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
