#pragma once
// Fixed-point inner loops of the Lucas-Kanade worker: sampling a window of the
// first image and its derivative at a sub-pixel position, and the sums of one
// Newton step and of the final error against the second image.
//
// Every sum is exact (integers, 64-bit), so the order of accumulation does not
// matter: the SSE2 path returns exactly what the plain scalar loop returns, and
// the tests hold it to that. Inputs stay within the ranges of 8-bit images and
// their Scharr derivatives (|dI| <= 16 * 255), which keeps the SSE2 path's
// 32-bit partial sums from wrapping.

#include <cstddef>
#include <cstdint>

namespace lk {

// Bilinear weights carry W_BITS fractional bits and sum to exactly 1 << W_BITS.
constexpr int W_BITS = 14;
// Image samples keep 5 fractional bits (x32), the scale of the derivatives.
constexpr int SAMPLE_BITS = 5;
// Sums of derivative products are scaled by 1/2^20 before the float solve.
constexpr float FLT_SCALE = 1.f / (1 << 20);

struct BilinearWeights {
  int iw00, iw01, iw10, iw11;
};

// Weights for fractions a (columns) and b (rows) in [0, 1).
BilinearWeights WeightsFor(float a, float b);

// A window of `rows` rows of `rowLength` values (window width x channels);
// `cn` is the distance of horizontal neighbours.
struct WindowShape {
  int rowLength;
  int rows;
  int cn;
};

struct GradientSums {
  int64_t A11 = 0, A12 = 0, A22 = 0;
};

struct MismatchSums {
  int64_t b1 = 0, b2 = 0;
};

// Samples the window of the first image at `I` (8-bit, row step `stepI` bytes)
// and of its interleaved (dI/dx, dI/dy) derivative at `dI` (row step `stepD`
// elements) into Iwin, Ixwin, Iywin (rowLength x rows each); returns the sums of
// the derivative products.
GradientSums SampleWindowScalar(const uint8_t* I, size_t stepI, const int16_t* dI, size_t stepD, WindowShape shape,
                                BilinearWeights w, int16_t* Iwin, int16_t* Ixwin, int16_t* Iywin);
GradientSums SampleWindow(const uint8_t* I, size_t stepI, const int16_t* dI, size_t stepD, WindowShape shape,
                          BilinearWeights w, int16_t* Iwin, int16_t* Ixwin, int16_t* Iywin);

// Sums of (J - I) * dI/dx and (J - I) * dI/dy over the window, J sampled at `J`.
MismatchSums MismatchScalar(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin,
                            const int16_t* Ixwin, const int16_t* Iywin);
MismatchSums Mismatch(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin,
                      const int16_t* Ixwin, const int16_t* Iywin);

// Sum of |J - I| over the window (in sample units, x32).
int64_t AbsDifferenceScalar(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin);
int64_t AbsDifference(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin);

}  // namespace lk
