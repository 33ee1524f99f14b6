/*
 * Copies the tracker's process-wide records into a StatusSample, turns two samples into parts of
 * text with alert flags, and lays those parts out by measured width. SampleStatus reads the shared
 * records; the functions that make and lay out text work from their arguments, so the same samples
 * give the same line. StatusParts sets the order of the parts, and LayOutStatus keeps that order
 * while it breaks and shortens lines. Widths come from the caller's measure function, so the
 * layout depends on no font or unit.
 */
#include "app/StatusLine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "head/Commands.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "platform/can/CanChannel.h"
#include "video/FrameTiming.h"
#include "video/ThrCapture.h"

namespace {

constexpr const char* kSeparator = " | ";
constexpr const char* kEllipsis = "...";

// The difference is taken in 32 bits, so a counter that wrapped still counts right: from
// 4294967290 to 5 is 11 frames, which over 500 ms gives 22 per second.
double PerSecond(uint32_t before, uint32_t now, uint64_t elapsedMs) {
  return elapsedMs == 0 ? 0 : static_cast<double>(static_cast<uint32_t>(now - before)) * 1000 / elapsedMs;
}

// An empty result means there is nothing to show, and StatusParts then adds no part for the walk.
std::string WalkText(const WalkProgress& walk) {
  char text[64];
  switch (walk.phase) {
    case WalkStage::kIdle:
      return "";
    case WalkStage::kStarting:
      return "calibration starting";
    case WalkStage::kSizing:
      return "calibration sizing";
    case WalkStage::kGrid:
      // The point being worked on is one past those recorded: with 2 recorded of 25 the text says
      // point 3 of 25.
      std::snprintf(text, sizeof text, "calibration grid, point %d of %d", walk.pointsRecorded + 1, walk.pointCount);
      return text;
    case WalkStage::kDone:
      std::snprintf(text, sizeof text, "calibration done, %d points", walk.pointsRecorded);
      return text;
  }
  return "";
}

bool FollowsTarget(int state) { return state == kAcquiring || state == kTracking || state == kLost; }

// Outside the following states the text is the bare state and never an alert. A lost target is an
// alert even when the last published confidence is high.
StatusPart StatePart(const StatusSample& now) {
  std::string text = StateInWords(now.state);
  if (!FollowsTarget(now.state)) return {text, false};
  const bool low = LowConfidence(now.state, now.confidence);
  char confidence[48];
  std::snprintf(confidence, sizeof confidence, low ? ", low confidence %.2f" : ", confidence %.2f", now.confidence);
  return {text + confidence, low || now.state == kLost};
}

// Builds the text that is measured, so the separators count towards the width of a line.
std::string Joined(const std::vector<StatusPart>& line) {
  std::string text;
  for (const StatusPart& part : line) text += (text.empty() ? "" : kSeparator) + part.text;
  return text;
}

// Cuts the line from its end, never inside a character, until it fits with
// "..." behind it; a part cut to nothing goes.
void FitLine(std::vector<StatusPart>& line, int width, const std::function<int(const std::string&)>& measure) {
  // A line that fits stays as it is, without dots.
  if (measure(Joined(line)) <= width) return;
  const std::string ellipsis = kEllipsis;
  while (!line.empty()) {
    std::string& text = line.back().text;
    text.pop_back();
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    // Cutting goes on in the part before, which loses its own end before the line is measured
    // again.
    if (text.empty()) {
      line.pop_back();
      continue;
    }
    text += ellipsis;
    // The second test ends the cutting when one byte and the dots are left of the only part, as in
    // "T...", even if that is still wider than the line.
    if (measure(Joined(line)) <= width || (line.size() == 1 && text.size() == ellipsis.size() + 1)) return;
    // The dots come off again, so the next round cuts the text itself.
    text.resize(text.size() - ellipsis.size());
  }
}

}  // namespace

// The records are read one after another, not at one instant. Frame count and confidence are read
// in one hold of reportLock, while the state is the live one and may be ahead of them.
StatusSample SampleStatus() {
  StatusSample s;
  // The steady clock does not jump when the system time is set, so the rates stay right.
  s.timeMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  s.state = targetTrack.state;
  s.capture = CurrentCaptureStatus();
  s.capturedFrames = CapturedFrames();
  s.droppedFrames = DroppedFrames();
  {
    std::lock_guard lock(reportLock);
    s.trackedFrames = targetTrack.published.frames;
    s.confidence = targetTrack.published.confidence;
  }
  s.stepMs = LastFrameDuration();
  s.azimuth = headState.realAzimuth;
  s.elevation = headState.realElevation;
  const CanLinkStats bus = CanLinkStatistics();
  s.busName = bus.name.empty() ? CanInterfaceName() : bus.name;  // before the first connection: the configured one
  s.busConnected = bus.connected;
  s.busFramesIn = bus.framesIn;
  s.busFramesOut = bus.framesOut;
  s.busErrors = bus.errors;
  s.walk = CalibrationWalkProgress();
  return s;
}

std::string StateInWords(int state) {
  switch (state) {
    case kIdle:
      return "Idle";
    case kAcquiring:
      return "Acquiring";
    case kTracking:
      return "Tracking";
    case kLost:
      return "Lost";
    case kStopped:
      return "Stopped";
    default:
      return "State " + std::to_string(state);
  }
}

// A confidence of exactly kLowConfidence is not low.
bool LowConfidence(int state, double confidence) { return FollowsTarget(state) && confidence < kLowConfidence; }

// Footage that has ended gives no notice here; StatusParts reports it in the line.
std::string VideoNotice(const CaptureStatus& capture) {
  if (capture.phase != CapturePhase::kNoSource) return "";
  return "Failed to open Image Sequence!\n" + capture.source + "\n" + capture.reason;
}

// The remainder keeps the sign of its input and lies strictly between -360 and 360, so one turn
// added or taken off is enough. 355 gives -5, -190 gives 170, and both 180 and -180 give 180.
double SignedDegrees(double degrees) {
  const double d = std::fmod(degrees, 360.0);
  if (d > 180) return d - 360;
  if (d <= -180) return d + 360;
  return d;
}

std::vector<StatusPart> StatusParts(const StatusSample& before, const StatusSample& now) {
  // Samples in the wrong order count as no time passed; the unsigned difference would otherwise be
  // huge.
  const uint64_t elapsed = now.timeMs > before.timeMs ? now.timeMs - before.timeMs : 0;
  std::vector<StatusPart> parts{StatePart(now)};
  if (now.capture.phase == CapturePhase::kNoSource) {
    parts.push_back({"no video: " + now.capture.source + ": " + now.capture.reason, true});
  } else if (now.capture.phase == CapturePhase::kEnded) {
    parts.push_back({"end of footage" + (now.capture.reason.empty() ? std::string() : " " + now.capture.reason), true});
  }
  char text[160];
  char dropped[32] = "";
  if (now.droppedFrames != before.droppedFrames)  // the difference survives the counter's wrap
    std::snprintf(dropped, sizeof dropped, ", %u dropped", now.droppedFrames - before.droppedFrames);
  std::snprintf(text, sizeof text, "capture %.1f fps, tracking %.1f fps%s, step %.1f ms",
                PerSecond(before.capturedFrames, now.capturedFrames, elapsed),
                PerSecond(before.trackedFrames, now.trackedFrames, elapsed), dropped, now.stepMs);
  // The part takes its own copy of the text, so the buffer can be filled again below.
  parts.push_back({text, false});
  std::snprintf(text, sizeof text, "head az %.2f el %.2f", SignedDegrees(now.azimuth), SignedDegrees(now.elevation));
  parts.push_back({text, false});
  std::snprintf(text, sizeof text, ", in %u, out %u, errors %u", now.busFramesIn, now.busFramesOut, now.busErrors);
  // The counters are shown as totals, not as differences between the samples.
  parts.push_back({"bus " + (now.busName.empty() ? std::string("(none)") : now.busName) +
                       (now.busConnected ? " connected" : " not connected") + text,
                   !now.busConnected});
  const std::string walk = WalkText(now.walk);
  if (!walk.empty()) parts.push_back({walk, false});
  // What is wrong comes right after the state, so a narrow line still shows it.
  std::stable_partition(parts.begin() + 1, parts.end(), [](const StatusPart& part) { return part.alert; });
  return parts;
}

// Gives the whole line unbroken, whatever its width.
std::string StatusText(const StatusSample& before, const StatusSample& now) {
  std::string text;
  for (const StatusPart& part : StatusParts(before, now)) text += (text.empty() ? "" : kSeparator) + part.text;
  return text;
}

// Fills each line greedily. With a width of 20 characters and two lines, "Idle" and "no video"
// share the first (15 with the separator), and "head az 1.00 el 2.00" goes to the second. With
// parts to lay out, maxLines must be at least 1, since the last branch writes to lines.back().
StatusLines LayOutStatus(const std::vector<StatusPart>& parts, int width, int maxLines,
                         const std::function<int(const std::string&)>& measure) {
  StatusLines lines;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!lines.empty()) {
      // The longer line is tried on a copy, so the current one is unchanged when the part does not
      // fit.
      std::vector<StatusPart> longer = lines.back();
      longer.push_back(parts[i]);
      if (measure(Joined(longer)) <= width) {
        lines.back() = std::move(longer);
        continue;
      }
    }
    if (static_cast<int>(lines.size()) + 1 < maxLines) {
      lines.push_back({parts[i]});
    } else {
      // The last line takes the rest, cut short where it ends.
      if (static_cast<int>(lines.size()) < maxLines) lines.emplace_back();
      lines.back().insert(lines.back().end(), parts.begin() + static_cast<std::ptrdiff_t>(i), parts.end());
      break;
    }
  }
  // A part that opens a line was not measured there, so earlier lines may need cutting as well as
  // the last.
  for (std::vector<StatusPart>& line : lines) FitLine(line, width, measure);
  return lines;
}
