/*
 * Maps integer handles to CanChannel objects and converts between plain arguments and CanFrame. A
 * call finds its channel under handlesLock, then works on a shared pointer without the lock, so a
 * waiting read does not hold up other calls and a channel closed meanwhile lives until the call
 * returns. canInitializeLibrary must come before canOpenChannel, and canBusOn before frames can
 * pass.
 */
#include "platform/can/Canlib.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Tick.h"
#include "platform/can/CanChannel.h"

namespace {

std::atomic<bool> initialised{false};
std::mutex handlesLock;
std::map<int, std::shared_ptr<CanChannel>> channels;

std::shared_ptr<CanChannel> Find(int handle) {
  std::lock_guard lock(handlesLock);
  auto it = channels.find(handle);
  return it == channels.end() ? nullptr : it->second;
}

// Turns a code into kbit/s, such as canBITRATE_500K (-2) into 500; 0 marks an unknown code, which
// canSetBusParams refuses.
int KbitForCode(long code) {
  switch (code) {
    case canBITRATE_1M:
      return 1000;
    case canBITRATE_500K:
      return 500;
    case canBITRATE_250K:
      return 250;
    case canBITRATE_125K:
      return 125;
    case canBITRATE_100K:
      return 100;
    case canBITRATE_62K:
      return 62;
    case canBITRATE_50K:
      return 50;
    case canBITRATE_83K:
      return 83;
    default:
      return 0;
  }
}

}  // namespace

void canInitializeLibrary() { initialised = true; }

int canOpenChannel(int channel, int flags) {
  if (!initialised) return canERR_NOTINITIALIZED;
  if (channel < 0 || (flags & ~canOPEN_STANDARD_ONLY) != 0) return canERR_PARAM;
  auto opened = std::make_shared<CanChannel>(CanInterfaceNameOr("can" + std::to_string(channel)),
                                             (flags & canOPEN_STANDARD_ONLY) != 0);
  // Done before handlesLock is taken, so a slow open does not delay calls on other handles.
  if (opened->Connect() != 0) return canERR_NOTFOUND;
  std::lock_guard lock(handlesLock);
  // With handles 0, 1 and 3 in use, the search stops at 2.
  int handle = 0;
  while (channels.contains(handle)) ++handle;
  channels.emplace(handle, std::move(opened));
  return handle;
}

int canClose(int handle) {
  std::shared_ptr<CanChannel> closed;
  {
    std::lock_guard lock(handlesLock);
    auto it = channels.find(handle);
    if (it == channels.end()) return canERR_INVHANDLE;
    closed = std::move(it->second);
    channels.erase(it);
  }
  // The handle is already gone from the map, so new calls cannot find it, and the lock is free
  // while the endpoint writes. A read still in progress keeps the channel alive through its own
  // pointer.
  closed->BusOff();
  return canOK;
}

int canSetBusParams(int handle, long freq, unsigned tseg1, unsigned tseg2, unsigned sjw, unsigned noSamp,
                    unsigned syncmode) {
  auto channel = Find(handle);
  if (!channel) return canERR_INVHANDLE;
  int kbit = KbitForCode(freq);
  if (kbit == 0 || (tseg1 | tseg2 | sjw | noSamp | syncmode) != 0) return canERR_PARAM;
  return channel->SetBitrate(kbit) == 0 ? canOK : canERR_PARAM;
}

int canBusOn(int handle) {
  auto channel = Find(handle);
  if (!channel) return canERR_INVHANDLE;
  return channel->BusOn() == 0 ? canOK : canERR_NOTFOUND;
}

int canBusOff(int handle) {
  auto channel = Find(handle);
  if (!channel) return canERR_INVHANDLE;
  channel->BusOff();
  return canOK;
}

int canReadWait(int handle, long* id, void* msg, unsigned* dlc, unsigned* flag, unsigned long* time,
                unsigned long timeout) {
  auto channel = Find(handle);
  if (!channel) return canERR_INVHANDLE;
  if (!id || !msg || !dlc || !flag || !time) return canERR_PARAM;
  CanFrame frame;
  // Receive takes an int, so a larger time-out is cut to INT_MAX, about 24.8 days, instead of
  // possibly turning negative.
  if (channel->Receive(frame, static_cast<int>(std::min<unsigned long>(timeout, INT_MAX))) != 1) return canERR_NOMSG;
  *id = static_cast<long>(frame.id);
  // A remote frame has a length but no data: msg keeps its old content while dlc still reports the
  // length.
  if (!frame.remote) std::memcpy(msg, frame.data, frame.length);
  *dlc = frame.length;
  *flag = (frame.extended ? canMSG_EXT : 0) | (frame.remote ? canMSG_RTR : 0);
  *time = TickCount();
  return canOK;
}

int canWrite(int handle, long id, void* msg, unsigned dlc, unsigned flag) {
  auto channel = Find(handle);
  if (!channel) return canERR_INVHANDLE;
  const bool extended = (flag & canMSG_EXT) != 0;
  // Identifier 0x800 is refused for a standard frame but taken for an extended one. The limit on
  // dlc protects the copy into the 8-byte data array below. msg is required whenever dlc is above
  // 0, even for a remote frame, whose data is not copied.
  if (id < 0 || id > (extended ? 0x1FFFFFFF : 0x7FF) || dlc > 8 || (flag & ~(canMSG_EXT | canMSG_RTR)) != 0 ||
      (dlc > 0 && !msg)) {
    return canERR_PARAM;
  }
  CanFrame frame;
  frame.id = static_cast<uint32_t>(id);
  frame.extended = extended;
  frame.remote = (flag & canMSG_RTR) != 0;
  frame.length = static_cast<uint8_t>(dlc);
  if (dlc > 0 && !frame.remote) std::memcpy(frame.data, msg, dlc);
  return channel->Send(frame) == 0 ? canOK : canERR_TXFAILED;
}

const CanlibFunctions& SystemCanlib() {
  // The initialisers go by position and must keep the order of the members in CanlibFunctions.
  static const CanlibFunctions functions{&canInitializeLibrary, &canOpenChannel, &canClose,
                                         &canSetBusParams,      &canBusOn,       &canBusOff,
                                         &canReadWait,          &canWrite};
  return functions;
}
