#include "tools/headsim/HeadSimulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include "tools/headsim/CentringLog.h"
#include "tools/headsim/HeadFrames.h"
#include "tools/headsim/MjpegServer.h"
#include "tools/headsim/ScenarioRun.h"
#include "tools/headsim/SceneView.h"
#include "tools/headsim/SimBus.h"
#include "tools/headsim/SimWorld.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<bool> interrupted{false};
void OnSignal(int) { interrupted = true; }

// After a close request: how long an acknowledged close waits for the
// tracker's last (idle) report, and how long an unacknowledged one waits at all.
constexpr long kCloseGraceMs = 2000;
constexpr long kCloseWaitMs = 3000;

WorldStart StartOf(const SimOptions& o) {
  return {o.startAzimuth,   o.startElevation,   o.slew,       o.path,         o.targetSpeed,
          o.target.azimuth, o.target.elevation, o.controller, o.cameraLatency};
}

// The run's threads: the receiver handles the tracker's frames, the renderer
// serves the camera view, the main loop moves the world, sends the head's
// frames and plays the scenario.
class Simulator {
 public:
  explicit Simulator(const SimOptions& o)
      : options_(o), link_(o.ptyLink, o.canInterface), world_(StartOf(o)), centring_(o.camera) {}
  int Run();

 private:
  void ReceiveLoop();
  void Handle(const CanFrame& frame);
  void RenderLoop();
  void Execute(const ScenarioStep& step);
  void PrintSummary();
  // The main loop until the run ends; when the close request went out (ms since launch), or -1.
  long RunScenario();
  // Runs the scenario steps that are due by `now` (ms since the tracker's first frame, -1 before).
  void ExecuteDue(long now, long running, size_t& nextStep, long& closeSentAt);
  // Moves the target and the head on by the time since `previous`; the head's angles after it.
  void MoveWorld(Clock::time_point& previous, double& az, double& el);
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - launched_).count(); }

  SimOptions options_;
  SimLink link_;
  MjpegServer server_;
  RemoteSource remote_;

  const Clock::time_point launched_ = Clock::now();
  std::mutex stateLock_;  // the world, the centring and everything the receiver records
  SimWorld world_;
  CentringLog centring_;
  bool headReady_ = false;
  TrackReport last_;
  Clock::time_point lastReportAt_{};
  int reports_ = 0, statuses_ = 0, angles_ = 0, syncAcks_ = 0, positions_ = 0;
  long served_ = 0;  // frames of the camera view published
  int byStatus_[4] = {};
  bool closeAcked_ = false;
  bool idleAfterClose_ = false;  // the tracker's last report, idle, came after it acknowledged the close
  std::atomic<bool> heardTracker_{false};

  std::atomic<bool> running_{true};
  bool failed_ = false;
};

void Simulator::ReceiveLoop() {
  while (running_) {
    CanFrame frame;
    const int r = link_.Receive(frame, 50);
    if (r < 0) std::this_thread::sleep_for(50ms);  // link away or no peer yet
    if (r != 1) continue;
    heardTracker_ = true;
    Handle(frame);
  }
}

void Simulator::Handle(const CanFrame& f) {
  bool answerReady = false;
  {
    std::lock_guard lock(stateLock_);
    switch (f.id) {
      case kHeadControl:
        if (f.length >= 1 && f.data[0] == 4) headReady_ = answerReady = true;
        break;
      case kHeadPosition:
        if (f.length == 8) world_.Command(UInt16At(f, 6), UInt16At(f, 4)), ++positions_;
        break;
      case kSyncAck:
        ++syncAcks_;
        break;
      case kTargetAngles:
        ++angles_;
        // While the tracker has lost the target its angles are guesses: the
        // head comes to a stop instead of chasing them.
        if (f.length == 6 && last_.status == kStatusTracking) {
          const double azimuth = Int16At(f, 2) / 1000.0, elevation = Int16At(f, 4) / 1000.0;
          world_.Report(Seconds(), azimuth, elevation);
          centring_.Answer(azimuth, elevation);
        }
        break;
      case kTrackerStatus:
        ++statuses_;
        break;
      case kCloseAck:
        closeAcked_ = true;
        break;
      case kTrackReport:
        if (f.length == 7) {
          const int status = f.data[6] & 3;
          centring_.TrackStatus(last_.status, status);
          if (closeAcked_ && status == kStatusIdle) idleAfterClose_ = true;
          last_ = {Int16At(f, 0), Int16At(f, 2), f.data[4], f.data[5], status};
          lastReportAt_ = Clock::now();
          ++reports_;
          ++byStatus_[last_.status];
        }
        break;
      default:
        break;
    }
  }
  if (answerReady) link_.Send(BusFrame(kHeadReady, {0}));
}

void Simulator::RenderLoop() {
  const SceneView scene(options_.camera, options_.target);
  auto next = Clock::now();
  while (running_) {
    Pose shown;
    {
      std::lock_guard lock(stateLock_);
      const double t = Seconds();
      world_.RecordPose(t);
      shown = world_.PoseAt(t - options_.cameraLatency);
      centring_.Frame(world_.Newest(), shown, last_.status);
      ++served_;
    }
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", scene.Render(shown.azimuth, shown.elevation, shown.targetAzimuth, shown.targetElevation), jpeg,
                 {cv::IMWRITE_JPEG_QUALITY, 92});
    server_.Publish(std::move(jpeg));
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options_.fps));
    std::this_thread::sleep_until(next);
  }
}

void Simulator::Execute(const ScenarioStep& s) {
  if (s.verb == ScenarioVerb::Drop) {
    link_.Drop();
    std::printf("headsim: link dropped for %d ms\n", s.values[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(s.values[0]));
    if (!link_.Open()) std::fprintf(stderr, "headsim: cannot restore the link\n"), failed_ = true;
  } else if (s.verb == ScenarioVerb::Expect) {
    std::lock_guard lock(stateLock_);
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastReportAt_).count();
    if (!CheckExpectation(s, last_, reports_, static_cast<long long>(age))) failed_ = true;
  } else if (s.verb == ScenarioVerb::Aim) {
    cv::Point2d seen;
    {
      std::lock_guard lock(stateLock_);
      const Pose& shown = centring_.Shown();
      seen =
          ProjectDirection(options_.camera, shown.targetAzimuth, shown.targetElevation, shown.azimuth, shown.elevation);
    }
    const auto onBus = [](double pixel, int by) {
      return static_cast<int>(std::clamp(std::lround(2 * pixel) + by, -32768L, 32767L));
    };
    link_.Send(BusFrame16(kTarget, {onBus(seen.x, s.values[0]), onBus(seen.y, s.values[1])}));
  } else {
    for (const CanFrame& f : remote_.FramesOf(s)) link_.Send(f);
  }
}

void Simulator::PrintSummary() {
  std::lock_guard lock(stateLock_);
  centring_.CloseLine();
  std::printf(
      "headsim: track reports %d (idle %d, tracking %d, lost %d, stopped %d), statuses %d, "
      "target angles %d, sync acks %d, head positions %d%s\n",
      reports_, byStatus_[0], byStatus_[1], byStatus_[2], byStatus_[3], statuses_, angles_, syncAcks_, positions_,
      closeAcked_ ? ", close acknowledged" : "");
  if (options_.servePort >= 0) std::printf("headsim: frames served %ld at %g a second\n", served_, options_.fps);
  if (options_.follow || centring_.IsOpen()) centring_.PrintSummary();
  std::fflush(stdout);
}

long Simulator::RunScenario() {
  // The scenario's clock starts with the tracker's first frame on the bus.
  Clock::time_point start{};
  auto elapsedMs = [&]() -> long {
    if (start == Clock::time_point{}) {
      if (!heardTracker_) return -1;
      start = Clock::now();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  };
  size_t nextStep = 0;
  long closeSentAt = -1;
  HeadFrames head(options_.startAzimuth, options_.startElevation);
  auto previous = Clock::now();
  while (!interrupted) {
    const long now = elapsedMs();
    const long running = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - launched_).count();
    ExecuteDue(now, running, nextStep, closeSentAt);
    if (options_.durationMs > 0 && running >= options_.durationMs) break;
    if (closeSentAt >= 0) {
      std::lock_guard lock(stateLock_);
      // After the acknowledgement the tracker still says goodbye (an idle
      // report) on its way out: listen for it a while before leaving the link.
      const long since = running - closeSentAt;
      if ((closeAcked_ && (idleAfterClose_ || since > kCloseGraceMs)) || since > kCloseWaitMs) break;
    }
    double az, el;
    MoveWorld(previous, az, el);
    for (const CanFrame& f : head.Due(running, az, el)) link_.Send(f);
    std::this_thread::sleep_for(5ms);
  }
  return closeSentAt;
}

void Simulator::ExecuteDue(long now, long running, size_t& nextStep, long& closeSentAt) {
  while (now >= 0 && nextStep < options_.steps.size() && options_.steps[nextStep].timeMs <= now) {
    const ScenarioStep& step = options_.steps[nextStep++];
    if (step.verb == ScenarioVerb::Close) closeSentAt = running;
    Execute(step);
  }
}

void Simulator::MoveWorld(Clock::time_point& previous, double& az, double& el) {
  std::lock_guard lock(stateLock_);
  const auto t = Clock::now();
  const double step = std::chrono::duration<double>(t - previous).count();
  previous = t;
  SimWorld::Steering steering = SimWorld::Steering::Commands;
  if (options_.follow && last_.status == kStatusTracking) steering = SimWorld::Steering::Follow;
  if (options_.follow && last_.status == kStatusLost) steering = SimWorld::Steering::Hold;
  if (options_.keepInView && last_.status != kStatusTracking) steering = SimWorld::Steering::OntoTarget;
  world_.Move(std::chrono::duration<double>(t - launched_).count(), step, centring_.Measuring(), steering);
  az = world_.Azimuth(), el = world_.Elevation();
}

int Simulator::Run() {
  // An output that cannot be created is bad input: nothing has started yet.
  if (!link_.OpenLog(options_.logPath)) {
    std::fprintf(stderr, "headsim: %s\n", link_.LogProblem().c_str());
    return kExitBadInput;
  }
  if (!options_.centringPath.empty() && !centring_.Open(options_.centringPath)) {
    std::fprintf(stderr, "headsim: %s\n", centring_.Problem().c_str());
    return kExitBadInput;
  }
  {
    std::lock_guard lock(stateLock_);
    world_.RecordPose(0);
  }
  if (!link_.Open()) {
    std::fprintf(stderr, "headsim: cannot open the CAN link %s\n", link_.Name().c_str());
    return 1;
  }
  if (link_.OnPty()) std::printf("headsim: SLCAN on %s (%s)\n", link_.Name().c_str(), link_.SlaveName().c_str());
  std::thread renderer;
  if (options_.servePort >= 0) {
    if (!server_.Start(static_cast<uint16_t>(options_.servePort))) {
      std::fprintf(stderr, "headsim: cannot serve on port %d\n", options_.servePort);
      return 1;
    }
    std::printf("headsim: camera view at http://127.0.0.1:%u/stream.mjpg\n", server_.Port());
    if (!options_.portFile.empty()) std::ofstream(options_.portFile) << server_.Port() << "\n";
    renderer = std::thread(&Simulator::RenderLoop, this);
  }
  std::fflush(stdout);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::thread receiver(&Simulator::ReceiveLoop, this);

  const long closeSentAt = RunScenario();
  running_ = false;
  receiver.join();
  if (renderer.joinable()) renderer.join();
  server_.Stop();
  PrintSummary();
  if (closeSentAt >= 0 && !closeAcked_) {
    std::printf("headsim: FAILED: the close request was not acknowledged\n");
    failed_ = true;
  }
  link_.Drop();
  // A log or a CSV cut short (a full disk) is named and fails the run.
  bool written = link_.CloseLog();
  if (!written) std::fprintf(stderr, "headsim: %s; the log is incomplete\n", link_.LogProblem().c_str());
  {
    std::lock_guard lock(stateLock_);
    if (!centring_.Close()) {
      std::fprintf(stderr, "headsim: %s; the centring file is incomplete\n", centring_.Problem().c_str());
      written = false;
    }
  }
  if (!written) return kExitBadInput;
  return failed_ ? 1 : 0;
}

}  // namespace

int RunHeadSimulator(const SimOptions& options) { return Simulator(options).Run(); }
