#pragma once
// Watches the frames an endpoint hands to its line and tells when the far end
// has stopped taking them. A stalled link must not pile up reports that would
// all arrive, seconds old, in one burst when it answers again: once nothing
// queued has gone out for kStallAfter (or the line refuses a frame outright),
// the frames still waiting are dropped (the endpoint flushes them), each later
// frame waits at most that long again, and every dropped frame is counted.
// The stall and the end of it are told once each, in words:
//
//   "has taken no frame for 1 s: the link is stalled; the oldest frames are dropped until it answers"
//   "refuses frames (its line is full): the link is stalled; ..."
//   "takes frames again; 23 frames were dropped while it was stalled"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class LinkStall {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kStallAfter{1000};

  // What became of a frame handed to the line: taken whole; refused within
  // the send time (the line is full); or failed, the device itself gone (an
  // unplugged adapter), which is no stall: the channel names the loss.
  enum class Write { Taken, Refused, Failed };

  struct Verdict {
    bool flush = false;  // drop what the line still holds
    std::string say;     // a change to tell, else empty
  };

  // Before a frame is written: the bytes the line still holds (-1 when it
  // cannot tell: a pseudo-terminal keeps what its reader has not taken out of
  // sight, so there only a full line shows the stall).
  Verdict BeforeWrite(long queued, Clock::time_point now);
  // After it, with what became of it (a refused frame is dropped and counted).
  Verdict AfterWrite(size_t bytes, Write outcome, Clock::time_point now);
  uint64_t Dropped() const { return dropped_; }

 private:
  Verdict Stall(const std::string& why, bool flush);
  Verdict Recover();

  std::deque<size_t> waiting_;  // sizes of the frames the line still holds, oldest first
  long expected_ = 0;           // bytes the line held after the last write
  bool queueKnown_ = false;     // the line tells what it holds
  Clock::time_point lastProgress_{};
  bool stalled_ = false;
  uint64_t dropped_ = 0;
  uint64_t droppedAtStall_ = 0;
};
