/*
 * Cuts the work into nearly equal ranges and runs them in parallel, returning only after the
 * jthreads have joined in their destructors.
 */
#include "calibration/ParallelRanges.h"

#include <algorithm>
#include <thread>
#include <vector>

size_t RangeCount(size_t count, size_t minPerRange) {
  size_t threads = std::max<size_t>(1, std::thread::hardware_concurrency());
  size_t byWork = count / std::max<size_t>(1, minPerRange);
  return std::clamp<size_t>(byWork, 1, threads);
}

size_t RunOverRanges(size_t count, size_t minPerRange, const RangeBody& body) {
  const size_t ranges = RangeCount(count, minPerRange);
  // For count 10 and 3 ranges the bounds are 0, 3, 6 and 10, so neighbours meet without gaps.
  auto bounds = [&](size_t r) { return count * r / ranges; };
  std::vector<std::jthread> workers;
  workers.reserve(ranges - 1);
  for (size_t r = 0; r + 1 < ranges; ++r) workers.emplace_back(body, bounds(r), bounds(r + 1), r);
  body(bounds(ranges - 1), count, ranges - 1);
  return ranges;
}
