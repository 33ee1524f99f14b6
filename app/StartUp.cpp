#include "app/StartUp.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Tracker/TrackingThread.h"
#include "calibration/CalibrationWalk.h"
#include "head/ControlThread.h"
#include "head/StatusThread.h"
#include "platform/can/CanChannel.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"
#include "video/ThrCapture.h"

void StartUp(FrameDisplay* display, const std::string& parameterFile) {
  TraceConnect("Orbivex");
  ResetParameters();
  std::vector<std::string> problems;
  LoadParameters(parameterFile.empty() ? ParameterFilePath() : parameterFile, &problems);
  // The run goes on with what could be read; the user hears once what could not.
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "orbivex: parameter file %s\n", problem.c_str());
    TRACE_MESSAGE(("Parameter file " + problem).c_str());
  }
  StartCaptureThread(display);
  InstallCalibrationWalk();
  StartControlThread();
  StartStatusThread();
  StartTrackingThread();
}

void ShutDown() {
  // A peer that goes while the threads stop has not lost the link.
  CanLinkLeaving();
  StopTrackingThread();
  StopStatusThread();
  StopControlThread();
  StopCaptureThread();
  TraceDisconnect();
}
