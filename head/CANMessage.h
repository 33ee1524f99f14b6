#pragma once
// One CAN data frame as the tracker handles it: a 16-bit identifier, eight
// data bytes and a length 0..8. Accessors ignore positions outside the eight
// bytes (reads give 0), so a handler never reads or writes past the frame.
// Multi-byte fields are little-endian: bytes 34 12 read as 0x1234.

#include <cstdint>

class CANMessage {
 public:
  void Reset() { *this = CANMessage{}; }

  uint16_t GetId() const { return identifier_; }
  void SetId(uint16_t id) { identifier_ = id; }

  int32_t GetLength() const { return length_; }
  // Stores n only when 0 <= n <= 8; any other value leaves the length unchanged.
  void SetLength(int n) {
    if (n >= 0 && n <= 8) length_ = n;
  }

  uint8_t GetByte(int i) const { return i >= 0 && i <= 7 ? data_[i] : 0; }
  void SetByte(int i, unsigned v) {
    if (i >= 0 && i <= 7) data_[i] = static_cast<uint8_t>(v);
  }

  uint16_t GetUInt16(int pos) const {
    if (pos < 0 || pos > 6) return 0;
    return static_cast<uint16_t>(data_[pos] | (data_[pos + 1] << 8));
  }
  int16_t GetInt16(int pos) const { return static_cast<int16_t>(GetUInt16(pos)); }
  void SetUInt16(int pos, unsigned v) {
    if (pos < 0 || pos > 6) return;
    data_[pos] = static_cast<uint8_t>(v);
    data_[pos + 1] = static_cast<uint8_t>(v >> 8);
  }

 private:
  uint16_t identifier_ = 0;
  uint8_t data_[8] = {};
  int32_t length_ = 0;
};
