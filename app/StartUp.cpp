#include "app/StartUp.h"

#include "calibration/CalibrationWalk.h"
#include "head/ControlThread.h"
#include "head/StatusThread.h"
#include "Tracker/TrackingThread.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"
#include "video/ThrCapture.h"

namespace {
std::string parameterFile;
}

void SetParameterFile(const std::string& path) { parameterFile = path; }

void StartUp(FrameDisplay* display) {
  TraceConnect("Orbivex");
  ResetParameters();
  LoadParameters(parameterFile.empty() ? ParameterFilePath() : parameterFile);
  StartCaptureThread(display);
  InstallCalibrationWalk();
  StartControlThread();
  StartStatusThread();
  StartTrackingThread();
}

void ShutDown() {
  StopTrackingThread();
  StopStatusThread();
  StopControlThread();
  StopCaptureThread();
  TraceDisconnect();
}
