// Arbitrary bytes on an SLCAN line: the reader must never crash and every
// frame it yields must be a valid classic CAN frame.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/can/Slcan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SlcanReader reader;
  std::vector<CanFrame> frames;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Fed in two chunks so a line split across reads is exercised too.
  size_t split = size ? data[0] % (size + 1) : 0;
  reader.Feed(bytes.substr(0, split), frames);
  reader.Feed(bytes.substr(split), frames);
  for (const CanFrame& f : frames) {
    if (f.length > 8 || f.id > (f.extended ? 0x1FFFFFFFu : 0x7FFu)) std::abort();
  }
  return 0;
}
