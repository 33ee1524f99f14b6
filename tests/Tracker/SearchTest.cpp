// The multi-start search: the candidate grid, the choice of the best
// candidate, recovery of known shifts, the failures it reports, the
// preconditions it raises, and agreement with the library's own pyramidal
// Lucas-Kanade started from the same point.

#include <gtest/gtest.h>

#include <opencv2/video/tracking.hpp>

#include "Tracker/KLTracker.h"
#include "settings/ParameterSet.h"
#include "testkit/SearchImages.h"

namespace {

// The library calls below take these same criteria, so a difference in results cannot come from
// stopping at another iteration.
const cv::TermCriteria kCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03);

// A side of 20 on a bound of 20, 3 levels, 20 iterations or a step of 0.03, threshold 1e-3.
ManySearchSettings Settings(int count = 25, int winSide = 20, int windowBound = 20, int maxLevel = 3) {
  // The fields are filled by position and several are plain ints, so a new field order in
  // ManySearchSettings could still compile and feed the wrong values.
  return {winSide, windowBound, maxLevel, kCriteria, 0, 1e-3, count};
}

using ManySearch = void (*)(cv::InputArray, cv::InputArray, cv::InputArray, cv::OutputArray, cv::OutputArray,
                            const ManySearchSettings&);
// The precondition tests run through both entry points, which must raise the same conditions under
// the same function name.
const ManySearch kBothPyramids[] = {&TrackPyrLKMany, &TrackPyrLKManyWholeFrame};

class Search : public ::testing::Test {
 protected:
  // The parameters are reset first, because the bound is read from them. Tests that change a
  // parameter afterwards keep this earlier bound.
  void SetUp() override {
    ResetParameters();
    windowBound = static_cast<int>(parameters.window_width);
  }
  int windowBound = 0;  // as the tracking step gives it for a window that keeps its width
};

// The expected steps agree with searchWidth / 6 in whole numbers: 20 gives 3, 11 and 6 give 1, and
// 5 gives 0, where all 25 candidates lie on the point itself.
struct GridCase {
  int searchWidth;
  float step;
};

class CandidateGrid : public ::testing::TestWithParam<GridCase> {};

// Candidates are stored row by row: i moves y and j moves x. With a step of 3, candidate 0 is at
// (94, 44), candidate 12 on the point and candidate 24 at (106, 56). Each error starts at -1, the
// value a candidate keeps when the search computes nothing for it.
TEST_P(CandidateGrid, RowsOfFiveAroundThePoint) {
  const GridCase c = GetParam();
  MakeCandidateGrid(25, cv::Point2f(100.f, 50.f), c.searchWidth);
  ASSERT_EQ(candidates.points.size(), 25u);
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(candidates.points[5 * i + j], cv::Point2f(100.f + (j - 2) * c.step, 50.f + (i - 2) * c.step));
      EXPECT_EQ(candidates.errors[5 * i + j], -1.f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spacing, CandidateGrid,
                         ::testing::Values(GridCase{20, 3.f}, GridCase{11, 1.f}, GridCase{6, 1.f}, GridCase{5, 0.f}));

struct ChoiceCase {
  std::vector<float> errors;
  int chosen;
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

// Candidate k is placed at (10k, 20 + k), so the returned column and row each tell which one was
// chosen. For errors 5, 3, 3, 7 the answer must be column 10 and row 21, candidate 1.
TEST_P(Choice, FirstSmallestErrorWins) {
  const ChoiceCase c = GetParam();
  candidates.points.clear();
  for (size_t k = 0; k < c.errors.size(); ++k) candidates.points.emplace_back(10.f * k, 20.f + k);
  candidates.errors = c.errors;
  int row = 0, col = 0;
  EXPECT_EQ(ChooseCandidate(row, col, true), c.errors[c.chosen]);
  EXPECT_EQ(col, 10 * c.chosen);
  EXPECT_EQ(row, 20 + c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Errors, Choice,
                         ::testing::Values(ChoiceCase{{5.f, 3.f, 3.f, 7.f}, 1},    // equal errors: the earlier
                                           ChoiceCase{{5.f, 2.f, -1.f, -1.f}, 2},  // -1 beats computed errors
                                           ChoiceCase{{-1.f, -1.f, -1.f}, 0},      // nothing computed
                                           ChoiceCase{{0.f, 0.f, 0.5f}, 0}));      // all at error 0

// The values separate this rounding from rounding halves to even, which would turn 80.5 into 80
// and -2.5 into -2 where 81 and -3 are wanted. Swapping the two errors makes each point the winner
// in turn.
TEST(ChooseCandidate, RoundsHalvesAwayFromZeroOnlyWhenUpdating) {
  candidates.points = {cv::Point2f(123.5f, 80.5f), cv::Point2f(-2.5f, 7.49f)};
  for (const auto& [errors, col, row] :
       {std::tuple{std::vector<float>{1.f, 2.f}, 124, 81}, std::tuple{std::vector<float>{2.f, 1.f}, -3, 7}}) {
    candidates.errors = errors;
    int r = 0, c = 0;
    ChooseCandidate(r, c, true);
    EXPECT_EQ(c, col);
    EXPECT_EQ(r, row);
  }
  // With updating off the choice is still made, but the caller's row and column must keep their
  // values.
  int r = 5, c = 6;
  ChooseCandidate(r, c, false);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 6);
}

// The end point of the chosen candidate, before rounding.
cv::Point2f BestEndPoint() {
  // min_element returns the first of equal minima, the same tie rule as ChooseCandidate, so this
  // is the candidate the search chose. It is needed because the search hands back only whole
  // pixels.
  const auto k = std::min_element(candidates.errors.begin(), candidates.errors.end()) - candidates.errors.begin();
  return candidates.points[k];
}

class KnownShift : public Search, public ::testing::WithParamInterface<cv::Point2f> {};

TEST_P(KnownShift, RecoveredToATenthOfAPixel) {
  const cv::Point2f shift = GetParam();
  const cv::Mat first = search_images::Textured(cv::Size(320, 240), 1);
  const cv::Mat second = search_images::Shifted(first, shift);
  int row = 120, col = 150;
  // Row and column go in as the starting point and come back as the rounded end point.
  const double error = SearchTarget(first, second, windowBound, row, col, true);
  const cv::Point2f best = BestEndPoint();
  EXPECT_NEAR(best.x, 150.f + shift.x, 0.1f);
  EXPECT_NEAR(best.y, 120.f + shift.y, 0.1f);
  // The rounding is checked against the end point found, not the true shift: for a shift of 0.5
  // the estimate may fall on either side of 150.5, and both 150 and 151 would be right.
  EXPECT_EQ(col, static_cast<int>(std::roundf(best.x)));
  EXPECT_EQ(row, static_cast<int>(std::roundf(best.y)));
  EXPECT_GE(error, 0.);
  EXPECT_LT(error, 170. * 2);  // below two grey levels of mean difference
}

INSTANTIATE_TEST_SUITE_P(Shifts, KnownShift,
                         ::testing::Values(cv::Point2f(1.3f, -0.6f), cv::Point2f(-4.f, 3.f), cv::Point2f(7.25f, -5.5f),
                                           cv::Point2f(0.5f, 0.5f), cv::Point2f(-11.f, 9.f)));

// The outer candidates start 6 pixels off on each axis, so this checks that all 25 are drawn back
// to the point and not just that the winner is.
TEST_F(Search, IdenticalImagesConvergeOnThePointWithErrorNearZero) {
  const cv::Mat frame = search_images::Textured(cv::Size(200, 160), 2);
  int row = 80, col = 100;
  const double error = SearchTarget(frame, frame, windowBound, row, col, true);
  EXPECT_EQ(row, 80);
  EXPECT_EQ(col, 100);
  EXPECT_GE(error, 0.);
  EXPECT_LT(error, 1.);
  for (const cv::Point2f& p : candidates.points) EXPECT_LT(cv::norm(p - cv::Point2f(100.f, 80.f)), 0.1);
}

// A flat window has no gradient to solve for, so no candidate gets an error. The returned -170 is
// the -1 of the winner times 170, the scale the search puts on its result. Row and column are
// still overwritten, here with the grid's first corner: 100 - 6 and 80 - 6.
TEST_F(Search, TexturelessWindowLeavesEveryErrorAtMinusOne) {
  const cv::Mat flat(160, 200, CV_8UC3, cv::Scalar::all(90));
  int row = 80, col = 100;
  EXPECT_EQ(SearchTarget(flat, flat, windowBound, row, col, true), -170.);
  for (const float e : candidates.errors) EXPECT_EQ(e, -1.f);
  // Candidate 0 wins; it never moved from its start.
  EXPECT_EQ(col, 94);
  EXPECT_EQ(row, 74);
}

// Here the errors become 0, not -1, so a result of 0 does not by itself mean a perfect match. All
// candidates tie, so the first wins at its start: -100 - 6 = -106 and 60 - 6 = 54.
TEST_F(Search, PointOutsideTheImageGivesErrorZeroForEveryCandidate) {
  const cv::Mat frame = search_images::Textured(cv::Size(200, 160), 3);
  int row = 60, col = -100;
  EXPECT_EQ(SearchTarget(frame, frame, windowBound, row, col, true), 0.);
  for (const float e : candidates.errors) EXPECT_EQ(e, 0.f);
  EXPECT_EQ(col, -106);
  EXPECT_EQ(row, 54);
}

TEST_F(Search, WindowNarrowerThanSearchHeightSetsTheSide) {
  // search_height 20 with a 16-pixel window: a 16 x 16 window over pyramids padded for 16.
  const cv::Mat first = search_images::Textured(cv::Size(240, 200), 4);
  const cv::Mat second = search_images::Shifted(first, cv::Point2f(2.f, 1.f));
  // A width of 0 gives a step of 0, so the single candidate starts on the query point, just where
  // the library is started below.
  MakeCandidateGrid(1, cv::Point2f(120.f, 100.f), 0);
  std::vector<cv::Point2f> query{cv::Point2f(120.f, 100.f)};
  std::vector<uchar> status;
  TrackPyrLKMany(first, second, query, status, cv::noArray(), Settings(1, 20, 16));
  const cv::Point2f ours = candidates.points[0];
  const float ourError = candidates.errors[0];

  // With OPTFLOW_USE_INITIAL_FLOW the library reads its start from the output points, so they must
  // be filled beforehand.
  std::vector<cv::Point2f> theirs = query;
  std::vector<float> error;
  cv::calcOpticalFlowPyrLK(first, second, query, theirs, status, error, cv::Size(16, 16), 3, kCriteria,
                           cv::OPTFLOW_USE_INITIAL_FLOW, 1e-3);
  EXPECT_LT(cv::norm(ours - theirs[0]), 1e-3);
  EXPECT_NEAR(ourError, error[0], 1e-3);
}

// The search takes its window from the bound set as the frame began, not from
// the window as a grow or shrink has left it since.
TEST_F(Search, RunsWithTheWindowBoundNotTheCurrentWindow) {
  const cv::Mat first = search_images::Textured(cv::Size(240, 200), 12);
  const cv::Mat second = search_images::Shifted(first, cv::Point2f(2.6f, -1.3f));
  const std::vector<cv::Point2f> query{cv::Point2f(120.f, 100.f)};
  std::vector<uchar> status;
  CandidateList withBound[2];
  // The side is the smaller of search height and bound: 16 for the first run, 20 for the second. A
  // search moves the shared candidates in place, so each run needs a fresh grid and its result
  // must be copied out before the next.
  for (const int bound : {16, 40}) {
    MakeCandidateGrid(25, query[0], 20);
    TrackPyrLKMany(first, second, query, status, cv::noArray(), Settings(25, 20, bound));
    withBound[bound == 40] = candidates;
  }
  // If both bounds gave the same errors, the comparison below could not tell which one the search
  // had used.
  ASSERT_NE(withBound[0].errors, withBound[1].errors);
  // The parameter now says 40 while the bound passed in is 16. A search that read the parameter
  // would give the second result instead of the first.
  parameters.window_width = 40;
  int row = 100, col = 120;
  SearchTarget(first, second, 16, row, col, true);
  EXPECT_EQ(candidates.points, withBound[0].points);
  EXPECT_EQ(candidates.errors, withBound[0].errors);
}

struct Precondition {
  int winSide;
  unsigned windowWidth;
  int maxLevel;
  const char* condition;
};

class Preconditions : public Search, public ::testing::WithParamInterface<Precondition> {};

TEST_P(Preconditions, RaiseTheLibraryAssertionInTheVariantsName) {
  const Precondition c = GetParam();
  const cv::Mat frame = search_images::Textured(cv::Size(120, 100), 5);
  MakeCandidateGrid(25, cv::Point2f(60.f, 50.f), 20);
  std::vector<cv::Point2f> query{cv::Point2f(60.f, 50.f)};
  std::vector<uchar> status;
  for (const ManySearch track : kBothPyramids) {
    // The exception is caught by hand because its code, function, condition text and file are all
    // checked, not just its type.
    try {
      track(frame, frame, query, status, cv::noArray(), Settings(25, c.winSide, c.windowWidth, c.maxLevel));
      ADD_FAILURE() << "no exception for " << c.condition;
    } catch (const cv::Exception& e) {
      EXPECT_EQ(e.code, cv::Error::StsAssert);
      // One fixed name is expected for both variants; it is neither of the names they are called
      // by.
      EXPECT_EQ(e.func, "calcOpticalFlowPyrLK_many_local");
      EXPECT_EQ(e.err, c.condition);
      EXPECT_NE(e.file.find("Tracker/KLTracker"), std::string::npos);
    }
  }
}

// This must match the text of the asserted expression in the tracker character for character, so
// rewording the assertion there means changing it here, even if the meaning stays the same.
const char kWindowCondition[] = "maxLevel >= 0 && winSize.width > 2 && winSize.height > 2";
// Each case breaks one part: a search side of 2 (it must exceed 2), a window bound of 2, which
// becomes the smaller side, a negative side, and a negative level count.
INSTANTIATE_TEST_SUITE_P(Window, Preconditions,
                         ::testing::Values(Precondition{2, 20, 3, kWindowCondition},
                                           Precondition{20, 2, 3, kWindowCondition},
                                           Precondition{-5, 20, 3, kWindowCondition},
                                           Precondition{20, 20, -1, kWindowCondition}));

TEST_F(Search, OtherPreconditions) {
  const cv::Mat frame = search_images::Textured(cv::Size(120, 100), 6);
  MakeCandidateGrid(25, cv::Point2f(60.f, 50.f), 20);
  std::vector<uchar> status;
  // Each call below spoils one input and keeps the others valid, so the condition reported can
  // only be the one named.
  const auto raises = [&](cv::InputArray prev, cv::InputArray next, cv::InputArray query, int count,
                          const std::string& condition) {
    for (const ManySearch track : kBothPyramids) {
      try {
        track(prev, next, query, status, cv::noArray(), Settings(count));
        ADD_FAILURE() << "no exception for " << condition;
      } catch (const cv::Exception& e) {
        EXPECT_EQ(e.func, "calcOpticalFlowPyrLK_many_local");
        EXPECT_EQ(e.err, condition);
      }
    }
  };
  const std::vector<cv::Point2f> one{cv::Point2f(60.f, 50.f)}, two(2, cv::Point2f(60.f, 50.f));
  // Three floats in one row cannot be read as a list of two-float points, so checkVector answers
  // -1.
  raises(frame, frame, cv::Mat(1, 3, CV_32F), 25, "(npoints = prevPtsMat.checkVector(2, CV_32F, true)) >= 0");
  raises(frame, frame, two, 25, "npoints == 1");
  // The grid made above holds 25 candidates, so a count of 26 would run past its end.
  raises(frame, frame, one, 26,
         "count >= 0 && count <= static_cast<int>(candidates.points.size()) && "
         "count <= static_cast<int>(candidates.errors.size())");
  raises(frame, search_images::Textured(cv::Size(122, 100), 6), one, 25,
         "prevPyr[level * lvlStep1].size() == nextPyr[level * lvlStep2].size()");
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  raises(frame, grey, one, 25, "prevPyr[level * lvlStep1].type() == nextPyr[level * lvlStep2].type()");
  raises(std::vector<cv::Mat>{}, frame, one, 25, "levels1 >= 0");
  raises(frame, std::vector<cv::Mat>{}, one, 25, "levels2 >= 0");
  // A list is taken as a ready pyramid, whose levels must be views into a larger image with a
  // margin of one window on every side. A bare frame has no such margin.
  raises(std::vector<cv::Mat>{frame}, frame, one, 25,
         "ofs.x >= winSize.width && ofs.y >= winSize.height && ofs.x + image.cols + winSize.width <= fullSize.width "
         "&& ofs.y + image.rows + winSize.height <= fullSize.height");
}

TEST_F(Search, NoQueryPointReleasesTheOutputs) {
  const cv::Mat frame = search_images::Textured(cv::Size(120, 100), 7);
  // The outputs start with three entries each, so that being emptied can be told from never being
  // touched.
  std::vector<uchar> status(3, 7);
  std::vector<float> error(3, 7.f);
  TrackPyrLKMany(frame, frame, std::vector<cv::Point2f>{}, status, error, Settings());
  EXPECT_TRUE(status.empty());
  EXPECT_TRUE(error.empty());
}

TEST_F(Search, WindowTheSearchCannotUseCountsAsAFailedSearch) {
  // A side of 2 fails the window condition tested above. SearchTarget must turn that exception
  // into the failure value -170 and, unlike the textureless case, leave row and column where they
  // were.
  parameters.search_height = 2;
  const cv::Mat frame = search_images::Textured(cv::Size(120, 100), 8);
  int row = 50, col = 60;
  EXPECT_EQ(SearchTarget(frame, frame, windowBound, row, col, true), -170.);
  EXPECT_EQ(row, 50);
  EXPECT_EQ(col, 60);
}

// These outputs hold one entry for the single query point, not one a candidate. The computed
// errors are found in candidates.errors only.
TEST_F(Search, StatusIsOneAndLibraryErrorsZero) {
  const cv::Mat first = search_images::Textured(cv::Size(200, 160), 9);
  MakeCandidateGrid(25, cv::Point2f(100.f, 80.f), 20);
  std::vector<cv::Point2f> query{cv::Point2f(100.f, 80.f)};
  std::vector<uchar> status;
  std::vector<float> error;
  TrackPyrLKMany(first, search_images::Shifted(first, cv::Point2f(1.f, 2.f)), query, status, error, Settings());
  EXPECT_EQ(status, std::vector<uchar>{1});
  EXPECT_EQ(error, std::vector<float>{0.f});
}

// Our worker against the library's calcOpticalFlowPyrLK started at the same
// point with the same window, levels and criteria: a check, not a copy.
TEST_F(Search, AgreesWithTheLibraryFromTheSameStart) {
  const cv::Mat first = search_images::Textured(cv::Size(320, 240), 10);
  const cv::Mat second = search_images::Shifted(first, cv::Point2f(3.4f, -2.2f));
  const std::vector<cv::Point2f> query{cv::Point2f(160.f, 120.f)};
  MakeCandidateGrid(25, query[0], 20);
  // The starts are copied before the search, which overwrites the candidates with their end
  // points.
  const std::vector<cv::Point2f> starts = candidates.points;
  std::vector<uchar> status;
  TrackPyrLKMany(first, second, query, status, cv::noArray(), Settings());
  for (size_t k = 0; k < starts.size(); ++k) {
    std::vector<cv::Point2f> theirs{starts[k]};
    std::vector<uchar> theirStatus;
    std::vector<float> theirError;
    cv::calcOpticalFlowPyrLK(first, second, query, theirs, theirStatus, theirError, cv::Size(20, 20), 3, kCriteria,
                             cv::OPTFLOW_USE_INITIAL_FLOW, 1e-3);
    // The library's error is only meaningful for a point it reports as found, so the test stops
    // here otherwise.
    ASSERT_EQ(theirStatus[0], 1);
    EXPECT_LT(cv::norm(candidates.points[k] - theirs[0]), 1e-3) << "candidate " << k;
    EXPECT_NEAR(candidates.errors[k], theirError[0], 1e-3) << "candidate " << k;
  }
}

// Pyramids handed in as lists, with and without derivatives, give what the images give.
TEST_F(Search, PyramidListsGiveTheImagesResults) {
  const cv::Mat first = search_images::Textured(cv::Size(240, 200), 11);
  const cv::Mat second = search_images::Shifted(first, cv::Point2f(-2.6f, 1.7f));
  const std::vector<cv::Point2f> query{cv::Point2f(110.f, 90.f)};
  std::vector<uchar> status;
  MakeCandidateGrid(25, query[0], 20);
  TrackPyrLKMany(first, second, query, status, cv::noArray(), Settings());
  const CandidateList fromImages = candidates;
  // With derivatives the list holds each level's image followed by its derivative, so levels lie
  // two entries apart instead of one. The results must be exactly equal, without a tolerance,
  // whichever layout is handed in.
  for (const bool withDerivatives : {false, true}) {
    std::vector<cv::Mat> prevPyr, nextPyr;
    cv::buildOpticalFlowPyramid(first, prevPyr, cv::Size(20, 20), 3, withDerivatives);
    cv::buildOpticalFlowPyramid(second, nextPyr, cv::Size(20, 20), 3, withDerivatives);
    // The previous search left its end points in the candidates; without a new grid this one would
    // start from the answer.
    MakeCandidateGrid(25, query[0], 20);
    TrackPyrLKMany(prevPyr, nextPyr, query, status, cv::noArray(), Settings());
    EXPECT_EQ(candidates.points, fromImages.points) << "derivatives " << withDerivatives;
    EXPECT_EQ(candidates.errors, fromImages.errors) << "derivatives " << withDerivatives;
  }
}

}  // namespace
