// Arbitrary received frames: any identifier, any length code (also above 8,
// as a driver may report) and any content must be handled or dropped.
#include <cstdint>
#include <cstring>

#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"

namespace {

void Discard(const CANMessage&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool hooked = (RegisterTransmitHook(&Discard), true);
  (void)hooked;
  // Frames of 11 bytes: identifier (2), length code (1), data (8).
  for (size_t at = 0; at + 3 <= size; at += 11) {
    CANMessage m;
    m.SetId(static_cast<uint16_t>(data[at] | data[at + 1] << 8));
    for (int i = 0; i < 8 && at + 3 + i < size; ++i) m.SetByte(i, data[at + 3 + i]);
    m.SetLength(data[at + 2] & 0x0F);
    HandleHeadMessage(m);
  }
  return 0;
}
