#pragma once
// Orbivex's own canlib-style CAN library: numbered channels over the Linux
// CAN endpoints. Channel n is the endpoint named by the CAN_interface
// parameter, or "can<n>" when none is configured. Handles are small
// non-negative numbers, the lowest free one first; status results are canOK
// (0) or a negative error. A canWrite on one thread never waits for a
// canReadWait in progress on another. An adapter that disappears is reopened
// by name once it is back; until then writes fail and reads time out.

#include <cstdint>

enum CanlibStatus : int {
  canOK = 0,
  canERR_PARAM = -1,
  canERR_NOMSG = -2,
  canERR_NOTFOUND = -3,
  canERR_NOTINITIALIZED = -9,
  canERR_INVHANDLE = -10,
  canERR_TXFAILED = -13,
};

// Bit-rate codes for canSetBusParams.
enum CanlibBitrate : long {
  canBITRATE_1M = -1,
  canBITRATE_500K = -2,
  canBITRATE_250K = -3,
  canBITRATE_125K = -4,
  canBITRATE_100K = -5,
  canBITRATE_62K = -6,
  canBITRATE_50K = -7,
  canBITRATE_83K = -8,
};

// canOpenChannel flag: the channel passes only standard-identifier data frames.
constexpr int canOPEN_STANDARD_ONLY = 1;
// Frame flags of canReadWait and canWrite; 0 is a standard data frame.
constexpr unsigned canMSG_RTR = 0x1;
constexpr unsigned canMSG_EXT = 0x4;

void canInitializeLibrary();
// A handle (>= 0), or canERR_NOTINITIALIZED, canERR_PARAM (bad channel or
// flags), canERR_NOTFOUND (no such endpoint).
int canOpenChannel(int channel, int flags);
// Releases the handle and its endpoint.
int canClose(int handle);
// freq is a bit-rate code; the timing arguments are for the endpoint to choose
// and must be 0. canERR_PARAM when the endpoint cannot run at the rate.
int canSetBusParams(int handle, long freq, unsigned tseg1, unsigned tseg2, unsigned sjw, unsigned noSamp,
                    unsigned syncmode);
int canBusOn(int handle);
int canBusOff(int handle);
// Waits at most `timeout` ms for a frame: canOK with its identifier, its data
// in msg (room for 8 bytes), length, frame flags and a millisecond time stamp;
// canERR_NOMSG when none arrived.
int canReadWait(int handle, long* id, void* msg, unsigned* dlc, unsigned* flag, unsigned long* time,
                unsigned long timeout);
// Sends a frame of dlc <= 8 bytes; canERR_TXFAILED when the adapter did not take it.
int canWrite(int handle, long id, void* msg, unsigned dlc, unsigned flag);

// The library as a table of its functions, so a driver can be pointed at a
// recording stand-in.
struct CanlibFunctions {
  void (*initializeLibrary)();
  int (*openChannel)(int, int);
  int (*close)(int);
  int (*setBusParams)(int, long, unsigned, unsigned, unsigned, unsigned, unsigned);
  int (*busOn)(int);
  int (*busOff)(int);
  int (*readWait)(int, long*, void*, unsigned*, unsigned*, unsigned long*, unsigned long);
  int (*write)(int, long, void*, unsigned, unsigned);
};

const CanlibFunctions& SystemCanlib();
