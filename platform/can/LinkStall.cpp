#include "platform/can/LinkStall.h"

#include <numeric>

LinkStall::Verdict LinkStall::Stall(const std::string& why, bool flush) {
  Verdict v;
  v.flush = flush;
  if (flush) {
    dropped_ += waiting_.size();
    waiting_.clear();
    expected_ = 0;
  }
  if (!stalled_) {
    v.say = why + ": the link is stalled; the oldest frames are dropped until it answers";
  }
  stalled_ = true;
  return v;
}

LinkStall::Verdict LinkStall::Recover() {
  Verdict v;
  if (stalled_) {
    v.say = "takes frames again; " + std::to_string(dropped_ - droppedAtStall_) +
            " frames were dropped while it was stalled";
    droppedAtStall_ = dropped_;
  }
  stalled_ = false;
  return v;
}

LinkStall::Verdict LinkStall::BeforeWrite(long queued, Clock::time_point now) {
  if (lastProgress_ == Clock::time_point{}) lastProgress_ = now;
  queueKnown_ = queued >= 0;
  if (!queueKnown_) return {};
  // The frames at the front that the line no longer holds have gone out.
  long held = std::accumulate(waiting_.begin(), waiting_.end(), 0L,
                              [](long sum, size_t n) { return sum + static_cast<long>(n); });
  while (!waiting_.empty() && held > queued) {
    held -= static_cast<long>(waiting_.front());
    waiting_.pop_front();
  }
  const bool progress = queued < expected_ || queued == 0;
  expected_ = queued;
  if (progress) {
    lastProgress_ = now;
    return Recover();
  }
  if (now - lastProgress_ >= kStallAfter) {
    lastProgress_ = now;  // what comes next waits its full time again
    return Stall("has taken no frame for " + std::to_string(kStallAfter.count() / 1000) + " s", true);
  }
  return {};
}

LinkStall::Verdict LinkStall::AfterWrite(size_t bytes, Write outcome, Clock::time_point now) {
  if (outcome == Write::Failed) return {};
  if (outcome == Write::Refused) {
    ++dropped_;
    if (stalled_) return {};
    lastProgress_ = now;
    // What the line holds is what it took; it goes out first when the far end reads again.
    return Stall("refuses frames (its line is full)", false);
  }
  // Where the line cannot tell what it holds, a frame taken after a refused one is the sign.
  if (!queueKnown_) return stalled_ ? Recover() : Verdict{};
  waiting_.push_back(bytes);
  expected_ += static_cast<long>(bytes);
  return {};
}
