#pragma once
// The serial-line CAN protocol (SLCAN): one ASCII line per frame or command,
// each ended by a carriage return (CR).
//
//   t1232AABB<CR>        standard data frame: id 0x123, length 2, bytes AA BB
//   T1234ABCD1FF<CR>     extended data frame: id 0x1234ABCD, length 1, byte FF
//   r1230<CR>            standard remote frame, length 0 (R: extended)
//   t1232AABB1F40<CR>    the first frame with a time stamp (4 hex digits)
//   S8<CR>  O<CR>  C<CR> set the bit rate (S0..S8 = 10, 20, 50, 100, 125, 250,
//                        500, 800, 1000 kbit/s), open and close the channel
//
// Identifiers are 3 (t, r) or 8 (T, R) hex digits, the length one digit 0..8,
// then two hex digits per data byte. An adapter answers a command with CR
// (done) or BEL (refused). Commands of another host on the line (a peer such as
// python-can is itself a host), their answers and empty lines are not frames
// and are skipped. Any other line is malformed: it is dropped and counted, and
// reading resumes after the next CR. Orbivex sends its commands without waiting
// for answers, because a host peer never answers. A link whose far end stops
// taking frames is named and its oldest frames dropped (LinkStall.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/can/CanEndpoint.h"
#include "platform/can/CanFrame.h"
#include "platform/can/LinkStall.h"

enum class SlcanLine { Frame, Skipped, Malformed };

// One line without its CR.
SlcanLine ParseSlcanLine(std::string_view line, CanFrame& frame);
// The line for one frame, CR included.
std::string FormatSlcanFrame(const CanFrame& frame);
// "S0".."S8" code for a bit rate in kbit/s, or -1 when SLCAN has none.
int SlcanBitrateCode(int kbit);

// Splits a byte stream into lines and frames, across any chunking.
class SlcanReader {
 public:
  // Appends every complete frame in `bytes` to `frames`.
  void Feed(std::string_view bytes, std::vector<CanFrame>& frames);
  uint64_t MalformedLines() const { return malformed_; }

 private:
  // Longest well-formed line: T, 8 id digits, length, 16 data digits, time stamp.
  static constexpr size_t kMaxLine = 30;
  void EndLine(std::vector<CanFrame>& frames);

  std::string line_;
  bool overlong_ = false;
  uint64_t malformed_ = 0;
};

// SLCAN on an open serial device or pseudo-terminal.
class SlcanEndpoint : public CanEndpoint {
 public:
  explicit SlcanEndpoint(UniqueFd fd, std::string name = "") : fd_(std::move(fd)), name_(std::move(name)) {}
  int SetBitrate(int kbit) override;
  int BusOn() override;
  int BusOff() override;
  int Receive(CanFrame& frame, int timeoutMs) override;
  int Send(const CanFrame& frame) override;
  uint64_t MalformedLines();
  // Frames dropped because the link was stalled (see LinkStall.h).
  uint64_t DroppedFrames();

 private:
  int WriteLine(std::string_view line);
  LinkStall::Write WriteWhole(std::string_view line);
  void Tell(const LinkStall::Verdict& verdict);

  UniqueFd fd_;
  std::string name_;   // the device, for messages
  std::mutex rxLock_;  // reader and queue: one receiving thread at a time
  SlcanReader reader_;
  std::vector<CanFrame> queue_;
  size_t queueHead_ = 0;
  std::mutex txLock_;  // keeps lines whole; never taken by Receive
  LinkStall stall_;    // under txLock_
};

// Opens the device (a terminal) in raw mode, locked for this program alone
// (flock), and closes its CAN channel, so a previous run's channel does not
// stay open; nullptr when it cannot, with errno EBUSY when another program
// holds the link.
std::unique_ptr<SlcanEndpoint> OpenSlcanEndpoint(const std::string& device);
