#pragma once
// One classic CAN frame as the endpoints carry it: 11- or 29-bit identifier,
// data or remote frame, 0..8 data bytes.

#include <cstdint>

struct CanFrame {
  uint32_t id = 0;
  bool extended = false;
  bool remote = false;
  uint8_t length = 0;
  uint8_t data[8] = {};
};
