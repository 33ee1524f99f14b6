/*
 * Streams over real HTTP within one process: a second thread keeps publishing one JPEG while the
 * test opens the URL and decodes a frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tools/headsim/MjpegServer.h"
#include "video/VideoSource.h"

namespace {

TEST(MjpegServer, TheCaptureOpensTheStreamByName) {
  MjpegServer server;
  // Port 0 has the system choose a free port, so the URL below takes the number from Port().
  ASSERT_TRUE(server.Start(0));
  cv::Mat frame(96, 128, CV_8UC3, cv::Scalar(30, 90, 200));
  std::vector<uint8_t> jpeg;
  cv::imencode(".jpg", frame, jpeg);
  std::atomic<bool> running{true};
  std::thread publisher([&] {
    while (running) {
      server.Publish(jpeg);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  });
  cv::VideoCapture capture;
  ASSERT_TRUE(OpenVideoSource("http://127.0.0.1:" + std::to_string(server.Port()) + "/stream.mjpg", capture));
  cv::Mat got;
  ASSERT_TRUE(capture.read(got));
  EXPECT_EQ(got.size(), frame.size());
  // Channel 2 is red in OpenCV's BGR order; 6 levels allow for JPEG loss.
  EXPECT_NEAR(cv::mean(got)[2], 200, 6);
  capture.release();
  running = false;
  publisher.join();
  server.Stop();
}

}  // namespace
