#include "app/StatusLine.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "head/Commands.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "platform/can/CanChannel.h"
#include "video/FrameTiming.h"
#include "video/ThrCapture.h"

namespace {

double PerSecond(uint32_t before, uint32_t now, uint64_t elapsedMs) {
  return elapsedMs == 0 ? 0 : static_cast<double>(static_cast<uint32_t>(now - before)) * 1000 / elapsedMs;
}

std::string WalkText(const WalkProgress& walk) {
  char text[64];
  switch (walk.phase) {
    case WalkStage::kIdle:
      return "";
    case WalkStage::kStarting:
      return " | calibration starting";
    case WalkStage::kSizing:
      return " | calibration sizing";
    case WalkStage::kGrid:
      std::snprintf(text, sizeof text, " | calibration grid, point %d of %d", walk.pointsRecorded + 1, walk.pointCount);
      return text;
    case WalkStage::kDone:
      std::snprintf(text, sizeof text, " | calibration done, %d points", walk.pointsRecorded);
      return text;
  }
  return "";
}

}  // namespace

StatusSample SampleStatus() {
  StatusSample s;
  s.timeMs = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  s.state = targetTrack.state;
  s.capturedFrames = CapturedFrames();
  {
    std::lock_guard lock(reportLock);
    s.trackedFrames = targetTrack.published.frames;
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

std::string StatusText(const StatusSample& before, const StatusSample& now) {
  const uint64_t elapsed = now.timeMs > before.timeMs ? now.timeMs - before.timeMs : 0;
  char text[512];
  std::snprintf(text, sizeof text,
                "%s | capture %.1f fps, tracking %.1f fps, step %.1f ms | head az %.2f el %.2f | bus %s %s, in %u, "
                "out %u, errors %u",
                StateInWords(now.state).c_str(), PerSecond(before.capturedFrames, now.capturedFrames, elapsed),
                PerSecond(before.trackedFrames, now.trackedFrames, elapsed), now.stepMs, now.azimuth, now.elevation,
                now.busName.empty() ? "(none)" : now.busName.c_str(), now.busConnected ? "connected" : "not connected",
                now.busFramesIn, now.busFramesOut, now.busErrors);
  return text + WalkText(now.walk);
}
