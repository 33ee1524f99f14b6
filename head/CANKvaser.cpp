/*
 * Runs a canlib channel as a CANHWDriver. Open takes the channel, sets its bit rate and goes on
 * the bus; Close leaves the bus before giving the channel up. Receive and Send convert between
 * CANMessage and canlib's separate id, data and length arguments, and open_ turns them away unless
 * Open succeeded in full.
 */
#include "head/CANKvaser.h"

// Holds the canlib channel handle (-1 while none is open) and forwards it with
// each call.
class CANKvaser::Channel {
 public:
  explicit Channel(const CanlibFunctions& canlib) : lib_(canlib) { lib_.initializeLibrary(); }
  void InitializeLibrary() { lib_.initializeLibrary(); }
  int Open(int channel, int flags) { return handle_ = lib_.openChannel(channel, flags); }
  int Close() {
    int r = lib_.close(handle_);
    handle_ = -1;
    return r;
  }
  int SetBusParams(long freq) { return lib_.setBusParams(handle_, freq, 0, 0, 0, 0, 0); }
  int BusOn() { return lib_.busOn(handle_); }
  int BusOff() { return lib_.busOff(handle_); }
  int ReadWait(long* id, void* msg, unsigned* dlc, unsigned* flag, unsigned long* time, unsigned long timeout) {
    return lib_.readWait(handle_, id, msg, dlc, flag, time, timeout);
  }
  int Write(long id, void* msg, unsigned dlc, unsigned flag) { return lib_.write(handle_, id, msg, dlc, flag); }

 private:
  const CanlibFunctions lib_;
  int handle_ = -1;
};

long KvaserBitrateCode(int speed) {
  switch (speed) {
    case 50:
      return canBITRATE_50K;
    case 62:
      return canBITRATE_62K;
    case 83:
      return canBITRATE_83K;
    case 100:
      return canBITRATE_100K;
    case 125:
      return canBITRATE_125K;
    case 250:
      return canBITRATE_250K;
    case 500:
      return canBITRATE_500K;
    default:
      return canBITRATE_1M;
  }
}

CANKvaser::CANKvaser(const CanlibFunctions& canlib) : channel_(std::make_unique<Channel>(canlib)) {
  channel_->InitializeLibrary();
}

CANKvaser::~CANKvaser() = default;

int CANKvaser::Open(int port, int speed) {
  if (port < 0) return -1;
  if (channel_->Open(port, canOPEN_STANDARD_ONLY) < 0) return -1;
  // The channel is already open here, so a refused bit rate or bus start has to close it;
  // otherwise the next retry would leave this handle behind.
  if (channel_->SetBusParams(KvaserBitrateCode(speed)) != canOK || channel_->BusOn() != canOK) {
    channel_->Close();
    return -1;
  }
  open_ = true;
  return 0;
}

int CANKvaser::Close() {
  if (open_) {
    open_ = false;
    channel_->BusOff();
    channel_->Close();
  }
  return 0;
}

int CANKvaser::Receive(int timeoutMs, CANMessage& message) {
  if (!open_) return -1;
  long id = 0;
  uint8_t data[8] = {};
  unsigned dlc = 0;
  unsigned flags = 0;
  unsigned long time = 0;
  // Any status but canOK counts as no message, so ReceiveLoop goes on polling instead of reopening
  // the driver.
  if (channel_->ReadWait(&id, data, &dlc, &flags, &time, static_cast<unsigned long>(timeoutMs)) != canOK) return 0;
  // Reset comes first because a length code above 8 is not stored: without it the previous frame's
  // length would remain.
  message.Reset();
  message.SetId(static_cast<uint16_t>(id));
  if (dlc <= 8) message.SetLength(static_cast<int>(dlc));  // a longer code leaves length 0
  for (int i = 0; i < message.GetLength(); ++i) message.SetByte(i, data[i]);
  return 1;
}

int CANKvaser::Send(const CANMessage& message) {
  if (!open_) return -1;
  uint8_t data[8];
  for (int i = 0; i < 8; ++i) data[i] = message.GetByte(i);
  return channel_->Write(message.GetId(), data, static_cast<unsigned>(message.GetLength()), 0) == canOK ? 0 : -1;
}
