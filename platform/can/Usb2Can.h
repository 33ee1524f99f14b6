#pragma once
// Orbivex's own USB2CAN-style CAN library: prepared adapters over the Linux
// CAN endpoints, addressed through an "actual" adapter that each thread
// selects for itself. Adapter "n" is the endpoint named by the CAN_interface
// parameter, or "can<n>" when none is configured. Reception is polled.
// A send on one thread never waits for a reception wait on another. An
// adapter that disappears is reopened by name once it is back; until then
// sends are dropped and waits time out.
//
// Message record, 36 bytes, little-endian:
//   offset  0  2  identifier (standard, 11 bits)
//   offset  2 10  unused, 0
//   offset 12  1  data length 0..8
//   offset 13  2  0
//   offset 15  8  data bytes
//   offset 23 13  unused, 0
// Frame 123 [2] AA BB: 23 01 00.. 02 00 00 AA BB 00..

#include <cstddef>
#include <cstdint>

struct USB2CAN_Message {
  uint16_t id;
  uint8_t unused[10];
  uint8_t length;
  uint8_t zero[2];
  uint8_t data[8];
  uint8_t tail[13];
};
static_assert(sizeof(USB2CAN_Message) == 36);
static_assert(offsetof(USB2CAN_Message, length) == 12 && offsetof(USB2CAN_Message, data) == 15);

// USB2CAN_Open mode: only standard-identifier data frames are received.
constexpr int USB2CAN_MODE_STANDARD = 1;

using USB2CAN_ReceiveCallback = void (*)();

// Prepares adapter "n" (0: polled, the only mode) and returns its handle (> 0);
// 0 when the text is not an adapter number or the mode is unknown.
int USB2CAN_PrepareAdapterEx(int mode, const char* adapter);
// Makes `handle` the adapter that this thread's following calls address.
void USB2CAN_SelectActualAdapter(int handle);
// Opens the selected adapter at `bitrateKbit`, in `mode`, and joins the bus.
// The callback, if any, runs on the receiving thread whenever
// USB2CAN_WaitForRxMessage finds a message; options must be 0.
bool USB2CAN_Open(int bitrateKbit, int mode, USB2CAN_ReceiveCallback callback, int options);
// Leaves the bus and closes the selected adapter.
bool USB2CAN_Close();
void USB2CAN_DestroyAdapter(int handle);
// Takes a received message without waiting; false when none is pending.
bool USB2CAN_GetCANMessage(USB2CAN_Message* message);
// Waits at most timeoutMs for a message to be pending.
void USB2CAN_WaitForRxMessage(int timeoutMs);
// false when the adapter did not take the message.
bool USB2CAN_SendCANMessage(USB2CAN_Message message);

// The library as a table of its functions, so a driver can be pointed at a
// recording stand-in.
struct Usb2CanFunctions {
  int (*prepareAdapterEx)(int, const char*);
  void (*selectActualAdapter)(int);
  bool (*open)(int, int, USB2CAN_ReceiveCallback, int);
  bool (*close)();
  void (*destroyAdapter)(int);
  bool (*getCANMessage)(USB2CAN_Message*);
  void (*waitForRxMessage)(int);
  bool (*sendCANMessage)(USB2CAN_Message);
};

const Usb2CanFunctions& SystemUsb2Can();
