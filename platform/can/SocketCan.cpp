/*
 * Exchanges whole CAN frames with the kernel over one raw socket bound to a named interface.
 * Opening gives an endpoint that owns the socket; receiving waits in poll and converts what
 * arrives, sending converts and makes a single attempt. The socket is non-blocking, so poll is the
 * one place where these calls wait.
 */
#include "platform/can/SocketCan.h"

#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Deadline.h"

bool FromSocketCan(const can_frame& in, CanFrame& out) {
  if (in.can_id & CAN_ERR_FLAG) return false;
  out = CanFrame{};
  out.extended = (in.can_id & CAN_EFF_FLAG) != 0;
  out.remote = (in.can_id & CAN_RTR_FLAG) != 0;
  // The flag bits share the word with the identifier and must be masked off: an extended can_id of
  // 0x92345678 gives id 0x12345678.
  out.id = in.can_id & (out.extended ? CAN_EFF_MASK : CAN_SFF_MASK);
  out.length = in.can_dlc > CAN_MAX_DLEN ? CAN_MAX_DLEN : in.can_dlc;
  if (!out.remote) std::memcpy(out.data, in.data, out.length);
  return true;
}

can_frame ToSocketCan(const CanFrame& in) {
  can_frame out{};
  out.can_id = in.extended ? (in.id & CAN_EFF_MASK) | CAN_EFF_FLAG : in.id & CAN_SFF_MASK;
  if (in.remote) out.can_id |= CAN_RTR_FLAG;
  out.can_dlc = in.length > CAN_MAX_DLEN ? CAN_MAX_DLEN : in.length;
  if (!in.remote) std::memcpy(out.data, in.data, out.can_dlc);
  return out;
}

std::unique_ptr<SocketCanEndpoint> OpenSocketCanEndpoint(const std::string& interfaceName) {
  if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ) return nullptr;
  UniqueFd socket(::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, CAN_RAW));
  if (!socket.Valid()) return nullptr;
  unsigned index = ::if_nametoindex(interfaceName.c_str());
  if (index == 0) return nullptr;
  sockaddr_can address{};
  address.can_family = AF_CAN;
  address.can_ifindex = static_cast<int>(index);
  if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return nullptr;
  return std::make_unique<SocketCanEndpoint>(std::move(socket));
}

int SocketCanEndpoint::Receive(CanFrame& frame, int timeoutMs) {
  // Fixed once before the loop, so signals, vanished readiness and dropped error frames use up the
  // same timeout instead of restarting it.
  const auto deadline = DeadlineAfter(timeoutMs);
  for (;;) {
    pollfd pfd{socket_.Get(), POLLIN, 0};
    int r = ::poll(&pfd, 1, MsUntil(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    can_frame raw{};
    ssize_t n = ::recv(socket_.Get(), &raw, sizeof raw, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n != static_cast<ssize_t>(sizeof raw)) return -1;  // interface down or removed
    if (FromSocketCan(raw, frame)) return 1;
  }
}

int SocketCanEndpoint::Send(const CanFrame& frame) {
  can_frame raw = ToSocketCan(frame);
  // With MSG_DONTWAIT a full transmit queue makes this return -1 at once; the frame is neither
  // queued nor tried again here.
  ssize_t n = ::send(socket_.Get(), &raw, sizeof raw, MSG_DONTWAIT);
  return n == static_cast<ssize_t>(sizeof raw) ? 0 : -1;
}
