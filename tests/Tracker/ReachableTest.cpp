// Pyramids computed only where the windows reach give, to the bit, what the
// whole-frame pyramids give: every candidate's end point and error and the
// shared status, on recorded frames and on shifts large enough to make windows
// walk beyond the first computed region.

#include <gtest/gtest.h>

#include <cstring>

#include "Tracker/KLTracker.h"
#include "settings/ParameterSet.h"
#include "testkit/SearchImages.h"

namespace {

const cv::TermCriteria kCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03);

struct Outcome {
  std::vector<cv::Point2f> points;
  std::vector<float> errors;
  std::vector<uchar> status;
};

using ManySearch = void (*)(cv::InputArray, cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray,
                            const ManySearchSettings&);

Outcome Run(const cv::Mat& first, const cv::Mat& second, cv::Point2f point, unsigned window, ManySearch track) {
  MakeCandidateGrid(25, point, parameters.search_width);
  Outcome out;
  track(first, second, std::vector<cv::Point2f>{point}, out.status, cv::noArray(),
        ManySearchSettings{parameters.search_height, static_cast<int>(window), 3, kCriteria, 0, 1e-3, 25});
  out.points = candidates.points;
  out.errors = candidates.errors;
  return out;
}

// Bitwise, so that -0 and 0 or two NaNs are told apart or matched exactly.
template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void ExpectSameOutcome(const cv::Mat& first, const cv::Mat& second, cv::Point2f point, const std::string& where,
                       unsigned window = 20) {
  const Outcome whole = Run(first, second, point, window, &TrackPyrLKManyWholeFrame);
  const Outcome reachable = Run(first, second, point, window, &TrackPyrLKMany);
  EXPECT_TRUE(SameBits(whole.points, reachable.points)) << where << " at " << point;
  EXPECT_TRUE(SameBits(whole.errors, reachable.errors)) << where << " at " << point;
  EXPECT_EQ(whole.status, reachable.status) << where << " at " << point;
}

class Reachable : public ::testing::Test {
 protected:
  void SetUp() override { ResetParameters(); }
};

TEST_F(Reachable, SameResultsAsWholeFramesOnRecordedSequences) {
  const auto sequences = search_images::Sequences();
  if (sequences.empty()) GTEST_SKIP() << "no recorded sequences under " << search_images::DataDirectory();
  for (const auto& frames : sequences) {
    // Neighbouring frames and frames further apart, for small and large motion.
    for (const auto& [a, b] : {std::pair{size_t{0}, size_t{1}}, std::pair{frames.size() / 2, frames.size() / 2 + 6}}) {
      if (b >= frames.size()) continue;
      const cv::Mat first = search_images::LoadFrame(frames[a]);
      const cv::Mat second = search_images::LoadFrame(frames[b]);
      ASSERT_FALSE(first.empty() || second.empty()) << frames[a];
      const float w = static_cast<float>(first.cols), h = static_cast<float>(first.rows);
      // Inside, near edges and a corner (windows in the padding), and outside.
      const std::vector<cv::Point2f> points{{w / 2, h / 2}, {4, h / 2}, {w - 3, 6}, {w / 3, h - 1}, {-8, -8}};
      for (const unsigned window : {20u, 16u, 40u}) {
        for (const cv::Point2f& p : points) ExpectSameOutcome(first, second, p, frames[a].string(), window);
      }
    }
  }
}

// Shifts well beyond the grid: windows walk out of the region computed at the
// start of a level and the search computes more.
TEST_F(Reachable, SameResultsWhenWindowsWalkFar) {
  const cv::Mat first = search_images::Textured(cv::Size(704, 576), 21);
  for (const cv::Point2f shift : {cv::Point2f(14.f, -9.f), cv::Point2f(-25.f, 18.f), cv::Point2f(40.f, 3.f)}) {
    const cv::Mat second = search_images::Shifted(first, shift);
    ExpectSameOutcome(first, second, cv::Point2f(350.f, 290.f), "shift");
    ExpectSameOutcome(first, second, cv::Point2f(10.f, 570.f), "shift near a corner");
  }
}

}  // namespace
