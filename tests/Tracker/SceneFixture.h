#pragma once
// Scenes for the tracking step as the tracking thread runs it: a wide smooth
// background (for pans) and a target of its own shapes and edges in warmer
// colours, rendered into 640 x 360 frames on a fake clock of 100 ms a frame.

#include <gtest/gtest.h>

#include <mutex>
#include <opencv2/imgproc.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FrameHandOver.h"
#include "video/FrameBuffers.h"

namespace scene {

constexpr int W = 640, H = 360;
constexpr int kFrameMs = 100;

// One frame of a scene: where the camera looks on the wide background, the
// target's box in the frame (empty when it is hidden) and the state the
// tracker must publish (-1: not checked, the frames of a change).
struct Shot {
  int pan = 0;
  cv::Rect2d box;
  int state = -1;
};

inline cv::Rect2d Square(double cx, double cy, double side) { return {cx - side / 2, cy - side / 2, side, side}; }
inline cv::Point2d Centre(const cv::Rect2d& r) { return {r.x + (r.width - 1) / 2, r.y + (r.height - 1) / 2}; }

class SceneFixture : public ::testing::Test {
 protected:
  // Resets the tracker and draws the scene's background and target; mode: tracker_mode.
  void SetUpScene(int mode) {
    ResetParameters();
    parameters.tracker_mode = mode;
    commands = TrackerCommands{};
    trackingStep = TrackingStepState{};
    targetTrack.state = kIdle;
    fakeNow = 5000;
    SetTickSource(&FakeTick);
    // A wide smooth background for the pans, and a target of its own shapes
    // and edges in warmer colours (a target of pixel noise would have no
    // shape, which real targets do).
    cv::Mat coarse(H / 12, 3 * W / 12, CV_8UC3);
    cv::RNG(3).fill(coarse, cv::RNG::UNIFORM, 40, 200);
    cv::resize(coarse, background_, cv::Size(3 * W, H), 0, 0, cv::INTER_CUBIC);
    target_.create(40, 40, CV_8UC3);
    target_.setTo(cv::Scalar(40, 60, 200));
    cv::rectangle(target_, cv::Rect(4, 4, 14, 22), cv::Scalar(20, 200, 240), cv::FILLED);
    cv::circle(target_, cv::Point(27, 13), 8, cv::Scalar(200, 40, 30), cv::FILLED);
    cv::line(target_, cv::Point(6, 34), cv::Point(35, 24), cv::Scalar(250, 250, 250), 3);
    cv::rectangle(target_, cv::Rect(24, 30, 10, 7), cv::Scalar(10, 10, 10), cv::FILLED);
    cv::GaussianBlur(target_, target_, cv::Size(3, 3), 0);
    StartTemplate(W, H);
  }
  void TearDown() override {
    StopTemplate();
    frameBuffers.trackerInput.release();
    SetTickSource(nullptr);
  }

  // Fine texture over a part of the background: clutter a drifting window would cling to.
  void Texture(const cv::Rect& area) {
    cv::Mat noise(area.size(), CV_8UC3);
    cv::RNG(7).fill(noise, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(noise, noise, cv::Size(3, 3), 0);
    noise.copyTo(background_(area));
  }

  // A still copy of the target drawn into the background: an identical object elsewhere.
  void LookAlike(const cv::Rect& at) { cv::resize(target_, background_(at), at.size(), 0, 0, cv::INTER_LINEAR); }

  // Renders the shot and runs one tracking step on it, as the tracking thread does.
  void Track(const Shot& s) {
    cv::Mat frame = background_(cv::Rect(s.pan, 0, W, H)).clone();
    if (!s.box.empty()) {
      cv::Mat scaled;
      const cv::Rect box(cvRound(s.box.x), cvRound(s.box.y), cvRound(s.box.width), cvRound(s.box.height));
      cv::resize(target_, scaled, box.size(), 0, 0, cv::INTER_LINEAR);
      const cv::Rect inside = box & cv::Rect(0, 0, W, H);
      if (!inside.empty()) scaled(cv::Rect(inside.tl() - box.tl(), inside.size())).copyTo(frame(inside));
    }
    frameBuffers.trackerInput = frame;
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, trackerImages.currentFrame, cv::COLOR_GRAY2BGR);
    HandOverOnFakeClock(kFrameMs);
    TrackFrame(W, H);
  }
  void StartOn(const cv::Rect2d& box) {
    parameters.tracking_col = cvRound(box.x);
    parameters.tracking_row = cvRound(box.y);
    parameters.window_width = cvRound(box.width);
    parameters.window_height = cvRound(box.height);
    StartTracking();
  }
  // The published window: centre and size.
  cv::Rect2d Window() {
    std::lock_guard lock(reportLock);
    const PublishedTrack& p = targetTrack.published;
    return {static_cast<double>(p.col), static_cast<double>(p.row), static_cast<double>(p.windowWidth),
            static_cast<double>(p.windowHeight)};
  }
  int State() {
    std::lock_guard lock(reportLock);
    return targetTrack.published.state;
  }

  cv::Mat background_, target_;
};

}  // namespace scene
