// The SSE2 window loops against the plain scalar loops: every sum and every
// sampled value must be the same, including rows long enough to make the
// 32-bit partial sums move to 64 bits and values at the ends of their ranges.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Tracker/LKKernels.h"

namespace {

struct KernelCase {
  int width, height, cn;
  float a, b;
  bool extremes;  // images at 0 / 255 and derivatives at +-16 * 255
};

class LKKernels : public ::testing::TestWithParam<KernelCase> {};

TEST_P(LKKernels, FastPathEqualsScalarLoop) {
  const KernelCase c = GetParam();
  cv::RNG rng(c.width * 131 + c.height * 7 + c.cn);
  // Source areas one pixel larger than the window (the bilinear neighbours) plus slack.
  const cv::Size area(c.width + 3, c.height + 2);
  cv::Mat I(area, CV_8UC(c.cn)), J(area, CV_8UC(c.cn)), dI(area, CV_16SC(2 * c.cn));
  if (c.extremes) {
    I.setTo(0);
    J.setTo(255);
    dI.reshape(1).setTo(16 * 255);
    dI.row(1).reshape(1).setTo(-16 * 255);
  } else {
    rng.fill(I, cv::RNG::UNIFORM, 0, 256);
    rng.fill(J, cv::RNG::UNIFORM, 0, 256);
    rng.fill(dI, cv::RNG::UNIFORM, -16 * 255, 16 * 255 + 1);
  }
  const lk::WindowShape shape{c.width * c.cn, c.height, c.cn};
  const lk::BilinearWeights w = lk::WeightsFor(c.a, c.b);
  const size_t n = static_cast<size_t>(shape.rowLength) * shape.rows;
  const size_t dstep = dI.step / dI.elemSize1();

  std::vector<int16_t> ref(3 * n), fast(3 * n);
  const lk::GradientSums gRef =
      lk::SampleWindowScalar(I.data, I.step, dI.ptr<int16_t>(), dstep, shape, w, &ref[0], &ref[n], &ref[2 * n]);
  const lk::GradientSums gFast =
      lk::SampleWindow(I.data, I.step, dI.ptr<int16_t>(), dstep, shape, w, &fast[0], &fast[n], &fast[2 * n]);
  EXPECT_EQ(ref, fast);
  EXPECT_EQ(gRef.A11, gFast.A11);
  EXPECT_EQ(gRef.A12, gFast.A12);
  EXPECT_EQ(gRef.A22, gFast.A22);

  const lk::MismatchSums mRef = lk::MismatchScalar(J.data, J.step, shape, w, &ref[0], &ref[n], &ref[2 * n]);
  const lk::MismatchSums mFast = lk::Mismatch(J.data, J.step, shape, w, &ref[0], &ref[n], &ref[2 * n]);
  EXPECT_EQ(mRef.b1, mFast.b1);
  EXPECT_EQ(mRef.b2, mFast.b2);
  EXPECT_EQ(lk::AbsDifferenceScalar(J.data, J.step, shape, w, &ref[0]),
            lk::AbsDifference(J.data, J.step, shape, w, &ref[0]));

  if (c.extremes) {
    // J - I is 255 x 32 everywhere and dI/dx is +-16 x 255 (row 1 negative).
    const int64_t diff = 255 * 32;
    EXPECT_EQ(lk::AbsDifference(J.data, J.step, shape, w, &ref[0]), diff * static_cast<int64_t>(n));
    EXPECT_EQ(gFast.A11, int64_t{16 * 255} * (16 * 255) * static_cast<int64_t>(n));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LKKernels,
    ::testing::Values(KernelCase{20, 20, 3, 0.37f, 0.81f, false}, KernelCase{20, 20, 3, 0.f, 0.f, false},
                      KernelCase{16, 16, 3, 0.999f, 0.001f, false}, KernelCase{7, 5, 1, 0.5f, 0.5f, false},
                      KernelCase{3, 3, 3, 0.25f, 0.75f, false}, KernelCase{45, 9, 3, 0.62f, 0.14f, false},
                      KernelCase{60, 60, 3, 0.f, 0.f, true}, KernelCase{20, 20, 3, 0.f, 0.f, true}));

}  // namespace
