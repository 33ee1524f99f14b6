#include "tools/headsim/HeadSimulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include "platform/can/CanEndpointFactory.h"
#include "platform/can/Slcan.h"
#include "tools/headsim/CandumpLog.h"
#include "tools/headsim/HeadModel.h"
#include "tools/headsim/MjpegServer.h"
#include "tools/headsim/PtyLink.h"
#include "tools/headsim/RotationRates.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Identifiers of the head, the remote command source and the tracker.
enum : uint32_t {
  kRotationRates = 0x100,
  kElevation = 0x111,
  kAzimuth = 0x112,
  kHeadControl = 0x201,
  kHeadPosition = 0x210,
  kHeadReady = 0x251,
  kSync = 0x350,
  kSyncAck = 0x351,
  kTargetAngles = 0x352,
  kButtons = 0x680,
  kTarget = 0x681,
  kRates = 0x684,
  kZoom = 0x685,
  kClose = 0x68E,
  kReport = 0x68F,
  kCamera = 0x690,
  kTrackerStatus = 0x6D0,
  kCloseAck = 0x6DE,
  kTrackReport = 0x6DF,
};

std::atomic<bool> interrupted{false};
void OnSignal(int) { interrupted = true; }

CanFrame Frame(uint32_t id, std::initializer_list<int> bytes) {
  CanFrame f;
  f.id = id;
  for (int b : bytes) f.data[f.length++] = static_cast<uint8_t>(b);
  return f;
}

CanFrame Frame16(uint32_t id, std::initializer_list<int> values) {
  CanFrame f;
  f.id = id;
  for (int v : values) {
    f.data[f.length++] = static_cast<uint8_t>(v);
    f.data[f.length++] = static_cast<uint8_t>(v >> 8);
  }
  return f;
}

int16_t Int16(const CanFrame& f, int pos) { return static_cast<int16_t>(f.data[pos] | (f.data[pos + 1] << 8)); }
uint16_t UInt16(const CanFrame& f, int pos) { return static_cast<uint16_t>(f.data[pos] | (f.data[pos + 1] << 8)); }

struct TrackReport {
  int columnOffset = 0, rowOffset = 0, halfHeight = 0, halfWidth = 0, status = 0;
};

// Track status codes of MSG_TRACK_REPORT.
enum : int { kStatusIdle = 0, kStatusTracking = 1, kStatusLost = 2, kStatusStopped = 3 };

// After a close request: how long an acknowledged close waits for the
// tracker's last (idle) report, and how long an unacknowledged one waits at all.
constexpr long kCloseGraceMs = 2000;
constexpr long kCloseWaitMs = 3000;

// Where the head and the target were at one moment, for a camera that shows
// the world as it was a latency ago.
struct Pose {
  double time, azimuth, elevation, targetAzimuth, targetElevation;
};

// How well the head keeps the target on its optical axis: every served frame
// from the first reported track on, and each loss of a held track. Also how
// far the tracker's reported position lies from the point of the target it
// picked (the first position it reports), in the frame it measured: a served
// frame's line waits for the tracker's angles about it, taken to be the first
// that arrive before the next frame is served.
struct Centring {
  CheckedFile csv;
  bool measuring = false;
  long frames = 0;
  double sumSquares = 0, worst = 0;
  int locksLost = 0;
  std::string line;  // the last served frame's line, without its ending
  Pose shown{};      // what that frame shows
  bool answered = false;
  cv::Point2d tracked;  // the tracker's answer, pixels right and down of the principal point
  bool anchored = false;
  cv::Point2d feature;  // the picked point from the target's place, degrees of azimuth and elevation
  long measured = 0;    // frames answered while tracking
  double pixelSquares = 0, pixelWorst = 0;
};

class Simulator {
 public:
  explicit Simulator(const SimOptions& o)
      : options_(o),
        head_(o.startAzimuth, o.startElevation, o.slew),
        target_(o.path, o.targetSpeed, o.target.azimuth, o.target.elevation),
        controller_(o.controller) {}
  int Run();

 private:
  bool OpenLink();
  void DropLink();
  std::shared_ptr<CanEndpoint> Endpoint();
  void Send(const CanFrame& frame);
  void ReceiveLoop();
  void Handle(const CanFrame& frame);
  void RenderLoop();
  void Execute(const ScenarioStep& step);
  bool Check(const ScenarioStep& step);
  void PrintSummary();
  // The main loop until the run ends; when the close request went out (ms since launch), or -1.
  long RunScenario();
  // Runs the scenario steps that are due by `now` (ms since the tracker's first frame, -1 before).
  void ExecuteDue(long now, long running, size_t& nextStep, long& closeSentAt);
  // Moves the target and the head on by the time since `previous`; the head's angles after it.
  void MoveWorld(Clock::time_point& previous, Clock::time_point& setOff, double& az, double& el);
  // The head's own frames, each at its rate: control, positions, rotation records, sync.
  struct Cadence {
    long positions = 0, rates = 0, sync = 0, control = -1000;  // ms since launch of the last one
    uint16_t syncValue = 0;
  };
  void SendHeadFrames(long running, double az, double el, RotationRates& rates, Cadence& cadence);
  void RecordPose(double seconds);
  Pose PoseAt(double seconds) const;
  void RecordCentring(const Pose& now, const Pose& shown, int status);
  void CloseCentringLine();
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - launched_).count(); }

  SimOptions options_;
  PtyLink pty_;
  std::mutex endpointLock_;
  std::shared_ptr<CanEndpoint> endpoint_;
  CandumpLog log_;
  MjpegServer server_;

  const Clock::time_point launched_ = Clock::now();
  std::mutex stateLock_;  // the head, the target and everything the receiver records
  HeadModel head_;
  TargetMotion target_;
  HeadController controller_;
  Centring centring_;
  std::deque<Pose> poses_;  // the newest last, back to the camera's latency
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
  uint8_t buttons_ = 0;
  bool failed_ = false;
};

bool Simulator::OpenLink() {
  std::shared_ptr<CanEndpoint> endpoint;
  if (!options_.ptyLink.empty()) {
    if (!pty_.Open(options_.ptyLink)) return false;
    endpoint = std::make_shared<SlcanEndpoint>(pty_.TakeMaster());
  } else {
    endpoint = OpenCanEndpoint(options_.canInterface);
    if (!endpoint || endpoint->BusOn() != 0) return false;
  }
  std::lock_guard lock(endpointLock_);
  endpoint_ = std::move(endpoint);
  return true;
}

void Simulator::DropLink() {
  std::lock_guard lock(endpointLock_);
  endpoint_.reset();
  pty_.Close();
}

std::shared_ptr<CanEndpoint> Simulator::Endpoint() {
  std::lock_guard lock(endpointLock_);
  return endpoint_;
}

void Simulator::Send(const CanFrame& frame) {
  if (auto endpoint = Endpoint(); endpoint && endpoint->Send(frame) == 0) log_.Write(frame);
}

void Simulator::ReceiveLoop() {
  while (running_) {
    auto endpoint = Endpoint();
    CanFrame frame;
    const int r = endpoint ? endpoint->Receive(frame, 50) : -1;
    if (r < 0) std::this_thread::sleep_for(50ms);  // link away or no peer yet
    if (r != 1 || frame.length > 8) continue;
    log_.Write(frame);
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
        if (f.length == 8) head_.Command(UInt16(f, 6), UInt16(f, 4)), ++positions_;
        break;
      case kSyncAck:
        ++syncAcks_;
        break;
      case kTargetAngles:
        ++angles_;
        // While the tracker has lost the target its angles are guesses: the
        // head comes to a stop instead of chasing them.
        if (f.length == 6 && last_.status == kStatusTracking) {
          const double azimuth = Int16(f, 2) / 1000.0, elevation = Int16(f, 4) / 1000.0;
          controller_.Report(Seconds(), azimuth, elevation);
          if (!centring_.answered) {
            // The tracker's angles are its window's offset over a linear pixel scale.
            centring_.answered = true;
            centring_.tracked = {-azimuth * M_PI / 180 * options_.camera.fx,
                                 elevation * M_PI / 180 * options_.camera.fy};
          }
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
          if (last_.status == kStatusTracking && (status == kStatusLost || status == kStatusStopped) &&
              centring_.measuring)
            ++centring_.locksLost;
          if (status == kStatusTracking) centring_.measuring = true;
          if (closeAcked_ && status == kStatusIdle) idleAfterClose_ = true;
          last_ = {Int16(f, 0), Int16(f, 2), f.data[4], f.data[5], status};
          lastReportAt_ = Clock::now();
          ++reports_;
          ++byStatus_[last_.status];
        }
        break;
      default:
        break;
    }
  }
  if (answerReady) Send(Frame(kHeadReady, {0}));
}

void Simulator::RenderLoop() {
  const SceneView scene(options_.camera, options_.target);
  auto next = Clock::now();
  while (running_) {
    Pose shown;
    {
      std::lock_guard lock(stateLock_);
      const double t = Seconds();
      RecordPose(t);
      shown = PoseAt(t - options_.cameraLatency);
      RecordCentring(poses_.back(), shown, last_.status);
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

// Caller holds stateLock_.
void Simulator::RecordPose(double seconds) {
  poses_.push_back(
      {seconds, Signed(head_.Azimuth()), Signed(head_.Elevation()), target_.Azimuth(), target_.Elevation()});
  while (poses_.size() > 2 && poses_[1].time < seconds - options_.cameraLatency - 0.1) poses_.pop_front();
}

// The pose at `seconds`, between the two records around it. Caller holds stateLock_.
Pose Simulator::PoseAt(double seconds) const {
  if (seconds <= poses_.front().time) return poses_.front();
  for (size_t i = 1; i < poses_.size(); ++i) {
    const Pose& a = poses_[i - 1];
    const Pose& b = poses_[i];
    if (seconds > b.time) continue;
    const double w = b.time > a.time ? (seconds - a.time) / (b.time - a.time) : 1;
    const auto mix = [w](double x, double y) { return x + w * (y - x); };
    return {seconds, a.azimuth + w * Signed(b.azimuth - a.azimuth), mix(a.elevation, b.elevation),
            mix(a.targetAzimuth, b.targetAzimuth), mix(a.targetElevation, b.targetElevation)};
  }
  return poses_.back();
}

// The centring error of the head now; the frame served shows `shown`. Caller holds stateLock_.
void Simulator::RecordCentring(const Pose& now, const Pose& shown, int status) {
  CloseCentringLine();
  Centring& c = centring_;
  const double error = AngleOffAxis(now.targetAzimuth, now.targetElevation, now.azimuth, now.elevation);
  if (c.csv.IsOpen()) {
    char line[200];
    // bus_s is the candump log's clock, to match a frame with the tracker's messages about it.
    const double bus = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::snprintf(line, sizeof line, "%.3f,%.4f,%.4f,%.4f,%.4f,%.4f,%d,%.3f,%.6f", now.time, now.azimuth, now.elevation,
                  now.targetAzimuth, now.targetElevation, error, status, shown.time, bus);
    c.line = line;
  }
  c.shown = shown;
  c.answered = false;
  if (!c.measuring) return;
  ++c.frames;
  c.sumSquares += error * error;
  c.worst = std::max(c.worst, error);
}

// Completes the last served frame's line with the tracker's answer about it. Caller holds stateLock_.
void Simulator::CloseCentringLine() {
  Centring& c = centring_;
  const CameraModel& k = options_.camera;
  const Pose& s = c.shown;
  const cv::Point2d principal(k.cx, k.cy);
  if (c.answered && c.measuring && !c.anchored) {
    const cv::Point2d d = DirectionOfPixel(k, principal + c.tracked, s.azimuth, s.elevation);
    c.feature = {d.x - s.targetAzimuth, d.y - s.targetElevation};
    c.anchored = true;
  }
  cv::Point2d truth;
  if (c.anchored) {
    truth =
        ProjectDirection(k, s.targetAzimuth + c.feature.x, s.targetElevation + c.feature.y, s.azimuth, s.elevation) -
        principal;
  }
  const double miss = cv::norm(c.tracked - truth);
  if (c.answered && c.anchored) {
    ++c.measured;
    c.pixelSquares += miss * miss;
    c.pixelWorst = std::max(c.pixelWorst, miss);
  }
  if (c.line.empty()) return;
  char tail[100] = ",,,,,";
  if (c.anchored && c.answered) {
    std::snprintf(tail, sizeof tail, ",%.1f,%.1f,%.1f,%.1f,%.1f", truth.x, truth.y, c.tracked.x, c.tracked.y, miss);
  } else if (c.anchored) {
    std::snprintf(tail, sizeof tail, ",%.1f,%.1f,,,", truth.x, truth.y);
  }
  c.csv.Write(c.line + tail + "\n");
  c.line.clear();
}

void Simulator::Execute(const ScenarioStep& s) {
  const std::vector<int>& v = s.values;
  switch (s.verb) {
    case ScenarioVerb::Start:
      buttons_ |= 0x80;
      Send(Frame(kButtons, {buttons_}));
      break;
    case ScenarioVerb::Stop:
      buttons_ &= ~0x80;
      Send(Frame(kButtons, {buttons_}));
      break;
    case ScenarioVerb::Lock:
      buttons_ = static_cast<uint8_t>(v[0] ? buttons_ | 0x40 : buttons_ & ~0x40);
      Send(Frame(kButtons, {buttons_}));
      break;
    case ScenarioVerb::Mode:
      buttons_ = static_cast<uint8_t>((buttons_ & ~0x0C) | (v[0] << 2));
      Send(Frame(kButtons, {buttons_}));
      break;
    case ScenarioVerb::Grow:
    case ScenarioVerb::Shrink: {
      const int level = s.verb == ScenarioVerb::Grow ? 0x10 : 0x20;  // one press: level up, then down
      Send(Frame(kButtons, {buttons_ | level}));
      Send(Frame(kButtons, {buttons_}));
      break;
    }
    case ScenarioVerb::Target:
      Send(Frame16(kTarget, {v[0], v[1]}));
      break;
    case ScenarioVerb::Aim: {
      cv::Point2d seen;
      {
        std::lock_guard lock(stateLock_);
        const Pose& shown = centring_.shown;
        seen = ProjectDirection(options_.camera, shown.targetAzimuth, shown.targetElevation, shown.azimuth,
                                shown.elevation);
      }
      const auto onBus = [](double pixel, int by) {
        return static_cast<int>(std::clamp(std::lround(2 * pixel) + by, -32768L, 32767L));
      };
      Send(Frame16(kTarget, {onBus(seen.x, v[0]), onBus(seen.y, v[1])}));
      break;
    }
    case ScenarioVerb::Rates:
      Send(Frame16(kRates, {v[0], v[1]}));
      break;
    case ScenarioVerb::Zoom:
      Send(Frame(kZoom, {v[0], v[1] & 0xFF, (v[1] >> 8) & 0xFF}));
      break;
    case ScenarioVerb::Camera:
      Send(Frame(kCamera, {v[0]}));
      break;
    case ScenarioVerb::Report:
      Send(Frame(kReport, {0}));
      break;
    case ScenarioVerb::Close:
      Send(Frame(kClose, {}));
      break;
    case ScenarioVerb::Drop:
      DropLink();
      std::printf("headsim: link dropped for %d ms\n", v[0]);
      std::this_thread::sleep_for(std::chrono::milliseconds(v[0]));
      if (!OpenLink()) std::fprintf(stderr, "headsim: cannot restore the link\n"), failed_ = true;
      break;
    case ScenarioVerb::Expect:
      if (!Check(s)) failed_ = true;
      break;
  }
}

bool Simulator::Check(const ScenarioStep& s) {
  std::lock_guard lock(stateLock_);
  const std::vector<int>& v = s.values;
  bool ok = true;
  char seen[128];
  if (s.what == "status") {
    ok = reports_ > 0 && last_.status == v[0];
    std::snprintf(seen, sizeof seen, "status %d", last_.status);
  } else if (s.what == "offset") {
    ok = reports_ > 0 && std::abs(last_.columnOffset - v[0]) <= v[2] && std::abs(last_.rowOffset - v[1]) <= v[2];
    std::snprintf(seen, sizeof seen, "offset %d %d", last_.columnOffset, last_.rowOffset);
  } else if (s.what == "half") {
    ok = reports_ > 0 && last_.halfHeight == v[0] && last_.halfWidth == v[1];
    std::snprintf(seen, sizeof seen, "half %d %d", last_.halfHeight, last_.halfWidth);
  } else if (s.what == "fresh") {
    const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastReportAt_).count();
    ok = reports_ > 0 && age <= v[0];
    std::snprintf(seen, sizeof seen, "the last report %lld ms ago", static_cast<long long>(age));
  } else {
    ok = reports_ >= v[0];
    std::snprintf(seen, sizeof seen, "%d reports", reports_);
  }
  std::printf("headsim: %s line %d at %d ms: expect %s, saw %s\n", ok ? "ok" : "FAILED", s.line, s.timeMs,
              s.what.c_str(), seen);
  return ok;
}

void Simulator::PrintSummary() {
  std::lock_guard lock(stateLock_);
  CloseCentringLine();
  std::printf(
      "headsim: track reports %d (idle %d, tracking %d, lost %d, stopped %d), statuses %d, "
      "target angles %d, sync acks %d, head positions %d%s\n",
      reports_, byStatus_[0], byStatus_[1], byStatus_[2], byStatus_[3], statuses_, angles_, syncAcks_, positions_,
      closeAcked_ ? ", close acknowledged" : "");
  if (options_.servePort >= 0) std::printf("headsim: frames served %ld at %g a second\n", served_, options_.fps);
  const Centring& c = centring_;
  if (options_.follow || c.csv.IsOpen()) {
    std::printf("headsim: centring error rms %.3f deg, max %.3f deg over %ld frames; lock lost %d times\n",
                c.frames ? std::sqrt(c.sumSquares / c.frames) : 0.0, c.worst, c.frames, c.locksLost);
    std::printf("headsim: tracker position error rms %.1f px, max %.1f px over %ld frames\n",
                c.measured ? std::sqrt(c.pixelSquares / c.measured) : 0.0, c.pixelWorst, c.measured);
  }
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
  Cadence cadence;
  RotationRates rates(options_.startAzimuth, options_.startElevation);
  auto previous = Clock::now();
  Clock::time_point setOff{};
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
    MoveWorld(previous, setOff, az, el);
    SendHeadFrames(running, az, el, rates, cadence);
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

void Simulator::MoveWorld(Clock::time_point& previous, Clock::time_point& setOff, double& az, double& el) {
  double da, de;
  std::lock_guard lock(stateLock_);
  const auto t = Clock::now();
  const double step = std::chrono::duration<double>(t - previous).count();
  previous = t;
  // The target sets off once the tracker holds it, reaching its speed
  // within a second, as a real one would.
  if (centring_.measuring) {
    if (setOff == Clock::time_point{}) setOff = t;
    target_.Advance(step * std::min(1.0, std::chrono::duration<double>(t - setOff).count()));
  }
  if (options_.keepInView && last_.status != kStatusTracking) {
    controller_.Rest();
    head_.Command(HeadModel::Count(target_.Azimuth()), HeadModel::Count(target_.Elevation()));
    head_.Advance(step, da, de);
  } else if (options_.follow && (last_.status == kStatusTracking || last_.status == kStatusLost)) {
    if (last_.status == kStatusLost) controller_.Hold();
    controller_.Advance(std::chrono::duration<double>(t - launched_).count(), step, da, de);
    head_.Turn(da, de);
  } else {
    controller_.Rest();
    head_.Advance(step, da, de);
  }
  az = head_.Azimuth(), el = head_.Elevation();
  RecordPose(std::chrono::duration<double>(t - launched_).count());
}

void Simulator::SendHeadFrames(long running, double az, double el, RotationRates& rates, Cadence& cadence) {
  if (running - cadence.control >= 1000) {  // until answered, and again after a reconnection
    cadence.control = running;
    Send(Frame(kHeadControl, {1}));
  }
  if (running - cadence.positions >= 50) {
    cadence.positions = running;
    Send(Frame16(kAzimuth, {HeadModel::Count(az)}));
    Send(Frame16(kElevation, {HeadModel::Count(el)}));
  }
  // Rotation records at 100 Hz, as a head's rate sensor sends them: the
  // tracker adds up those stamped between two frames, so coarser records
  // would turn its prediction by a whole record too much or too little.
  if (running - cadence.rates >= 10) {
    cadence.rates = running;
    const std::array<int16_t, 3> turned = rates.Counts(az, el);
    Send(Frame16(kRotationRates, {turned[0], turned[1], turned[2]}));
  }
  if (running - cadence.sync >= 40) {
    cadence.sync = running;
    Send(Frame16(kSync, {++cadence.syncValue}));
  }
}

int Simulator::Run() {
  // An output that cannot be created is bad input: nothing has started yet.
  if (!log_.Open(options_.logPath, options_.ptyLink.empty() ? options_.canInterface : "slcan0")) {
    std::fprintf(stderr, "headsim: %s\n", log_.Problem().c_str());
    return kExitBadInput;
  }
  if (!options_.centringPath.empty()) {
    if (!centring_.csv.Open(options_.centringPath)) {
      std::fprintf(stderr, "headsim: %s\n", centring_.csv.Problem().c_str());
      return kExitBadInput;
    }
    centring_.csv.Write(
        "time_s,head_az,head_el,target_az,target_el,error_deg,status,shown_s,bus_s,"
        "target_x_px,target_y_px,tracked_x_px,tracked_y_px,tracker_error_px\n");
  }
  {
    std::lock_guard lock(stateLock_);
    RecordPose(0);
  }
  if (!OpenLink()) {
    std::fprintf(stderr, "headsim: cannot open the CAN link %s\n",
                 options_.ptyLink.empty() ? options_.canInterface.c_str() : options_.ptyLink.c_str());
    return 1;
  }
  if (!options_.ptyLink.empty())
    std::printf("headsim: SLCAN on %s (%s)\n", options_.ptyLink.c_str(), pty_.SlaveName().c_str());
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
  DropLink();
  // A log or a CSV cut short (a full disk) is named and fails the run.
  bool written = log_.Close();
  if (!written) std::fprintf(stderr, "headsim: %s; the log is incomplete\n", log_.Problem().c_str());
  {
    std::lock_guard lock(stateLock_);
    if (!centring_.csv.Close()) {
      std::fprintf(stderr, "headsim: %s; the centring file is incomplete\n", centring_.csv.Problem().c_str());
      written = false;
    }
  }
  if (!written) return kExitBadInput;
  return failed_ ? 1 : 0;
}

}  // namespace

int RunHeadSimulator(const SimOptions& options) { return Simulator(options).Run(); }
