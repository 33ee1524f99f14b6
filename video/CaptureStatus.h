#pragma once
// What the capture thread is doing with its source, for the operator: the
// window shows it on the video area and in the status line. Written by the
// capture thread, read by any thread (under the record's own lock).
//
//   {kNoSource, "sample/img/%04d.png", "no such folder: sample/img"}
//   {kEnded, "sample/img/%04d.png", ""}
//   {kEnded, "run.avi", "early, after 16 of the 30 frames the recording states"}

#include <string>

enum class CapturePhase {
  kStarting,  // not yet opened
  kPlaying,   // frames arrive
  kNoSource,  // the source did not open, or a live one stopped: retried every second
  kEnded,     // the recording has no more frames; the last one stays on show
};

struct CaptureStatus {
  CapturePhase phase = CapturePhase::kStarting;
  std::string source;
  std::string reason;  // why there is no source, or how the recording ended early, in words
};

CaptureStatus CurrentCaptureStatus();
void SetCaptureStatus(const CaptureStatus& status);

// Why a frame source of this name does not open, as far as the file system
// tells: "no such file", "no image matches the pattern", "permission denied", ...
std::string SourceProblem(const std::string& name);
