#pragma once
// A peer tracker's update timed on the benchmark's footage (bench/FrameBench.h),
// the yardstick the tracker's own steps are measured against in the same run.
// Every pass over the frames starts with an untimed init on the first frame
// from its ground-truth box; the counter `tracking` is the share of
// successful updates.
//
//   void BM_CSRTUpdate(benchmark::State& s) { frame_bench::PeerUpdate<cv::TrackerCSRT>(s); }

#include <benchmark/benchmark.h>

#include <cstddef>
#include <opencv2/video/tracking.hpp>

#include "bench/FrameBench.h"

namespace frame_bench {

template <typename Tracker>
void PeerUpdate(benchmark::State& state) {
  const Footage& f = Frames(state);
  cv::Ptr<cv::Tracker> tracker;
  size_t index = 0;
  int tracked = 0;
  cv::Rect box;
  for (auto _ : state) {
    if (index % kFrames == 0) {
      state.PauseTiming();
      tracker = Tracker::create();
      tracker->init(f.frames[0], f.box);
      ++index;
      state.ResumeTiming();
    }
    tracked += tracker->update(f.frames[index++ % kFrames], box);
  }
  CountTracking(state, tracked);
}

}  // namespace frame_bench
