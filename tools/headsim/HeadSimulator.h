#pragma once
// orbivex-headsim's run: the pan-tilt head and the remote command source on
// one CAN endpoint, an optional served camera view, and the checks of a
// scenario against the tracker's reports.

#include <string>
#include <vector>

#include "tools/headsim/HeadController.h"
#include "tools/headsim/Scenario.h"
#include "tools/headsim/SceneView.h"
#include "tools/headsim/TargetMotion.h"

struct SimOptions {
  std::string ptyLink;       // create a pseudo-terminal, linked here
  std::string canInterface;  // or use an existing endpoint: "can0", "slcan:/dev/ttyUSB0"
  std::string logPath;       // candump log of every frame
  std::vector<ScenarioStep> steps;
  double slew = 30.0;  // degrees per second
  double startAzimuth = 0, startElevation = 0;
  int servePort = -1;    // MJPEG port; -1 serves nothing, 0 any free port
  std::string portFile;  // the served port is written here
  CameraModel camera;
  WorldTarget target;
  // Frames served a second. The default stays below the tracker's capture rate
  // with its built-in 100 ms pause after each read, so that it never falls
  // behind the stream: a frame waiting in the socket would show the head where
  // it was, not where it is. A tracker with capture_interval_ms = 0 reads every
  // frame as it comes, at 25 or 30 a second.
  double fps = 8;
  int durationMs = 0;  // 0: until the scenario's close is acknowledged, or a signal
  // Seconds between the moment a served frame shows and its serving: a real
  // camera's exposure, read-out and encoding.
  double cameraLatency = 0;
  TargetPath path = TargetPath::Still;
  double targetSpeed = 5;  // degrees per second along the path
  // With follow set the head turns to null the tracker's target angles while
  // the tracker reports a track, and comes to a stop while it reports the target
  // lost; otherwise it obeys position commands only.
  bool follow = false;
  // With keepInView set, an operator turns the head back onto the target
  // whenever the tracker does not report it tracked, so that a re-target at
  // the view's centre lands on it whatever the target did meanwhile.
  bool keepInView = false;
  ControllerSettings controller;
  // The centring of every served frame, one CSV line each (tools/headsim/CentringLog.h).
  std::string centringPath;
};

// The exit code: 0 when every expectation held, 1 when one failed or the
// link could not be set up, kExitBadInput when an output file (the log, the
// centring CSV) cannot be created or could not be written whole.
inline constexpr int kExitBadInput = 2;
int RunHeadSimulator(const SimOptions& options);
