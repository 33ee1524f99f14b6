/*
 * Blends each window value from four neighbours in fixed-point arithmetic and sums the products
 * that the tracking solve needs. WeightsFor turns a sub-pixel offset into integer weights;
 * SampleWindow then fills the caller's three buffers, which Mismatch and AbsDifference read back,
 * so it has to run first and with the same shape. With SSE2 these take eight values at a time and
 * leave the end of a row to the row loops that the scalar variants run from value 0; without SSE2
 * they forward to the scalar variants. No state is kept between calls.
 */
#include "Tracker/LKKernels.h"

#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lk {
namespace {

// This is 9: a blend carries 14 fractional bits and an image sample keeps 5 of them, so a flat
// patch of value 100 becomes 100 * 16384 >> 9 = 3200, which is 100 x 32.
constexpr int SAMPLE_SHIFT = W_BITS - SAMPLE_BITS;

// Rounds to nearest with halves going up, for negative x too: with n = 9, 768 gives 2 and -768
// gives -1. Blend repeats this add and shift in vector form; changing one without the other would
// make the two paths differ.
inline int Descale(int x, int n) { return (x + (1 << (n - 1))) >> n; }

inline int SampleImage(const uint8_t* p, size_t step, int cn, BilinearWeights w) {
  // Reads one row below and one pixel to the right of p, so a window needs an extra row and column
  // of readable data. The largest result, 255 * 32 = 8160, fits the int16_t buffers.
  return Descale(p[0] * w.iw00 + p[cn] * w.iw01 + p[step] * w.iw10 + p[step + cn] * w.iw11, SAMPLE_SHIFT);
}

inline int SampleDeriv(const int16_t* d, size_t step, int cn2, BilinearWeights w) {
  // Shifting out all 14 weight bits keeps the derivative's own scale. As dx and dy alternate, the
  // right neighbour of the same component is 2 * cn elements away, not cn.
  return Descale(d[0] * w.iw00 + d[cn2] * w.iw01 + d[step] * w.iw10 + d[step + cn2] * w.iw11, W_BITS);
}

// The scalar loops over values [x0, rowLength) of one row; the SSE2 path ends its rows with them.
void SampleRow(const uint8_t* src, size_t stepI, const int16_t* dsrc, size_t stepD, WindowShape shape,
               BilinearWeights w, int x0, int16_t* Iptr, int16_t* Ixptr, int16_t* Iyptr, GradientSums& sums) {
  const int cn2 = shape.cn * 2;
  for (int x = x0; x < shape.rowLength; ++x) {
    const int ival = SampleImage(src + x, stepI, shape.cn, w);
    const int ixval = SampleDeriv(dsrc + 2 * x, stepD, cn2, w);
    const int iyval = SampleDeriv(dsrc + 2 * x + 1, stepD, cn2, w);
    Iptr[x] = static_cast<int16_t>(ival);
    Ixptr[x] = static_cast<int16_t>(ixval);
    Iyptr[x] = static_cast<int16_t>(iyval);
    sums.A11 += int64_t{ixval} * ixval;
    sums.A12 += int64_t{ixval} * iyval;
    sums.A22 += int64_t{iyval} * iyval;
  }
}

void MismatchRow(const uint8_t* Jptr, size_t stepJ, WindowShape shape, BilinearWeights w, int x0, const int16_t* Iptr,
                 const int16_t* Ixptr, const int16_t* Iyptr, MismatchSums& sums) {
  for (int x = x0; x < shape.rowLength; ++x) {
    // Iptr holds x32 samples, so J is sampled to the same scale before the subtraction; one grey
    // level of difference counts as 32.
    const int diff = SampleImage(Jptr + x, stepJ, shape.cn, w) - Iptr[x];
    sums.b1 += int64_t{diff} * Ixptr[x];
    sums.b2 += int64_t{diff} * Iyptr[x];
  }
}

int64_t AbsDifferenceRow(const uint8_t* Jptr, size_t stepJ, WindowShape shape, BilinearWeights w, int x0,
                         const int16_t* Iptr) {
  int64_t sum = 0;
  for (int x = x0; x < shape.rowLength; ++x) {
    const int diff = SampleImage(Jptr + x, stepJ, shape.cn, w) - Iptr[x];
    sum += diff < 0 ? -diff : diff;
  }
  return sum;
}

#if defined(__SSE2__)

// Values of one row summed in 32-bit lanes before they move to 64 bits: each
// lane then holds at most 32 products of at most 8160 * 4080.
constexpr int kFlushLength = 128;

// The first lane is widened before the additions, so they all run in 64 bits and four large lanes
// cannot wrap.
int64_t LaneSum(__m128i v) {
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
  return int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
}

// Weight pairs (w0, w1) repeated, for _mm_madd_epi16 on interleaved neighbours.
__m128i WeightPair(int w0, int w1) { return _mm_set1_epi32((w0 & 0xffff) | (w1 << 16)); }

// Weights laid out for Blend: top holds the pair for the upper row, bottom the pair for the row
// below. Even the largest weight, 16384, fits a signed 16-bit half.
struct PackedWeights {
  explicit PackedWeights(BilinearWeights w) : top(WeightPair(w.iw00, w.iw01)), bottom(WeightPair(w.iw10, w.iw11)) {}
  __m128i top, bottom;
};

inline __m128i Load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i Load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bilinear blend of 8 16-bit values from four neighbour vectors, descaled by `shift`;
// lo and hi hold the 32-bit results of values 0-3 and 4-7.
template <int shift>
inline void Blend(__m128i v00, __m128i v01, __m128i v10, __m128i v11, PackedWeights w, __m128i& lo, __m128i& hi) {
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  // Interleaving puts each value next to its right neighbour, so one madd gives v00 * iw00 + v01 *
  // iw01 in 32 bits; the second madd adds the two terms of the row below.
  lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(v00, v01), w.top),
                     _mm_madd_epi16(_mm_unpacklo_epi16(v10, v11), w.bottom));
  hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(v00, v01), w.top),
                     _mm_madd_epi16(_mm_unpackhi_epi16(v10, v11), w.bottom));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, round), shift);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, round), shift);
}

// 8 image samples as 16-bit values.
inline __m128i SampleImage8(const uint8_t* p, size_t step, int cn, PackedWeights w) {
  __m128i lo, hi;
  Blend<SAMPLE_SHIFT>(Load8(p), Load8(p + cn), Load8(p + step), Load8(p + step + cn), w, lo, hi);
  // The pack saturates, but samples reach at most 8160, so it only narrows them.
  return _mm_packs_epi32(lo, hi);
}

// 4 interleaved (dx, dy) derivative samples, split into 32-bit dx and dy.
inline void SampleDeriv4(const int16_t* d, size_t step, int cn2, PackedWeights w, __m128i& dx, __m128i& dy) {
  __m128i lo, hi;  // (dx0, dy0, dx1, dy1), (dx2, dy2, dx3, dy3)
  Blend<W_BITS>(Load8(d), Load8(d + cn2), Load8(d + step), Load8(d + step + cn2), w, lo, hi);
  // Reorders (dx0, dy0, dx1, dy1) to (dx0, dx1, dy0, dy1), so that the 64-bit unpacks below can
  // join the halves into dx0-dx3 and dy0-dy3.
  lo = _mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0));
  hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0));
  dx = _mm_unpacklo_epi64(lo, hi);
  dy = _mm_unpackhi_epi64(lo, hi);
}

#endif

}  // namespace

// For a = 0.5 and b = 0.25 the weights are 6144, 6144, 2048 and 2048.
BilinearWeights WeightsFor(float a, float b) {
  BilinearWeights w;
  w.iw00 = cvRound((1.f - a) * (1.f - b) * (1 << W_BITS));
  w.iw01 = cvRound(a * (1.f - b) * (1 << W_BITS));
  w.iw10 = cvRound((1.f - a) * b * (1 << W_BITS));
  // Takes the remainder instead of being rounded itself, so rounding errors cannot move the sum
  // away from 16384 and a flat area keeps its exact value.
  w.iw11 = (1 << W_BITS) - w.iw00 - w.iw01 - w.iw10;
  return w;
}

GradientSums SampleWindowScalar(const uint8_t* I, size_t stepI, const int16_t* dI, size_t stepD, WindowShape shape,
                                BilinearWeights w, int16_t* Iwin, int16_t* Ixwin, int16_t* Iywin) {
  GradientSums sums;
  for (int y = 0; y < shape.rows; ++y) {
    // Window rows are stored back to back without padding, whatever the image step is; the
    // mismatch and error sums index them the same way.
    const size_t o = static_cast<size_t>(y) * shape.rowLength;
    SampleRow(I + y * stepI, stepI, dI + y * stepD, stepD, shape, w, 0, Iwin + o, Ixwin + o, Iywin + o, sums);
  }
  return sums;
}

MismatchSums MismatchScalar(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin,
                            const int16_t* Ixwin, const int16_t* Iywin) {
  MismatchSums sums;
  for (int y = 0; y < shape.rows; ++y) {
    const size_t o = static_cast<size_t>(y) * shape.rowLength;
    MismatchRow(J + y * stepJ, stepJ, shape, w, 0, Iwin + o, Ixwin + o, Iywin + o, sums);
  }
  return sums;
}

int64_t AbsDifferenceScalar(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin) {
  int64_t sum = 0;
  for (int y = 0; y < shape.rows; ++y)
    sum += AbsDifferenceRow(J + y * stepJ, stepJ, shape, w, 0, Iwin + static_cast<size_t>(y) * shape.rowLength);
  return sum;
}

#if defined(__SSE2__)

GradientSums SampleWindow(const uint8_t* I, size_t stepI, const int16_t* dI, size_t stepD, WindowShape shape,
                          BilinearWeights w, int16_t* Iwin, int16_t* Ixwin, int16_t* Iywin) {
  const PackedWeights pw(w);
  const int cn2 = shape.cn * 2;
  GradientSums sums;
  for (int y = 0; y < shape.rows; ++y) {
    const uint8_t* src = I + y * stepI;
    const int16_t* dsrc = dI + y * stepD;
    const size_t o = static_cast<size_t>(y) * shape.rowLength;
    int x = 0;
    // Each pass sums up to kFlushLength values in 32-bit lanes and then empties them into the
    // 64-bit totals. A row of 300 values runs as 0-127, 128-255 and 256-295, and SampleRow
    // finishes 296-299; a row shorter than 8 goes to SampleRow whole.
    while (x + 8 <= shape.rowLength) {
      __m128i a11 = _mm_setzero_si128(), a12 = a11, a22 = a11;
      for (const int end = std::min(x + kFlushLength, shape.rowLength); x + 8 <= end; x += 8) {
        __m128i dx0, dy0, dx1, dy1;
        SampleDeriv4(dsrc + 2 * x, stepD, cn2, pw, dx0, dy0);
        // Four (dx, dy) pairs take 8 elements, so values x + 4 to x + 7 start 8 elements further
        // on.
        SampleDeriv4(dsrc + 2 * x + 8, stepD, cn2, pw, dx1, dy1);
        const __m128i ix = _mm_packs_epi32(dx0, dx1), iy = _mm_packs_epi32(dy0, dy1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Iwin + o + x), SampleImage8(src + x, stepI, shape.cn, pw));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Ixwin + o + x), ix);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Iywin + o + x), iy);
        // Each madd adds two neighbouring products per lane, so the 16 steps of a full pass give
        // the 32 products that kFlushLength allows for.
        a11 = _mm_add_epi32(a11, _mm_madd_epi16(ix, ix));
        a12 = _mm_add_epi32(a12, _mm_madd_epi16(ix, iy));
        a22 = _mm_add_epi32(a22, _mm_madd_epi16(iy, iy));
      }
      sums.A11 += LaneSum(a11);
      sums.A12 += LaneSum(a12);
      sums.A22 += LaneSum(a22);
    }
    SampleRow(src, stepI, dsrc, stepD, shape, w, x, Iwin + o, Ixwin + o, Iywin + o, sums);
  }
  return sums;
}

MismatchSums Mismatch(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin,
                      const int16_t* Ixwin, const int16_t* Iywin) {
  const PackedWeights pw(w);
  MismatchSums sums;
  for (int y = 0; y < shape.rows; ++y) {
    const uint8_t* Jptr = J + y * stepJ;
    const size_t o = static_cast<size_t>(y) * shape.rowLength;
    int x = 0;
    while (x + 8 <= shape.rowLength) {
      __m128i b1 = _mm_setzero_si128(), b2 = b1;
      for (const int end = std::min(x + kFlushLength, shape.rowLength); x + 8 <= end; x += 8) {
        // Both samples lie in 0 to 8160, so the difference fits 16 bits without wrapping.
        const __m128i diff = _mm_sub_epi16(SampleImage8(Jptr + x, stepJ, shape.cn, pw), Load8(Iwin + o + x));
        b1 = _mm_add_epi32(b1, _mm_madd_epi16(diff, Load8(Ixwin + o + x)));
        b2 = _mm_add_epi32(b2, _mm_madd_epi16(diff, Load8(Iywin + o + x)));
      }
      sums.b1 += LaneSum(b1);
      sums.b2 += LaneSum(b2);
    }
    MismatchRow(Jptr, stepJ, shape, w, x, Iwin + o, Ixwin + o, Iywin + o, sums);
  }
  return sums;
}

int64_t AbsDifference(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin) {
  const PackedWeights pw(w);
  const __m128i ones = _mm_set1_epi16(1);
  int64_t sum = 0;
  for (int y = 0; y < shape.rows; ++y) {
    const uint8_t* Jptr = J + y * stepJ;
    const size_t o = static_cast<size_t>(y) * shape.rowLength;
    // One accumulator lasts the whole row without a flush: a step adds at most 2 * 8160 = 16320 to
    // a lane, so wrapping would take a row of more than a million values.
    __m128i acc = _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= shape.rowLength; x += 8) {
      const __m128i diff = _mm_sub_epi16(SampleImage8(Jptr + x, stepJ, shape.cn, pw), Load8(Iwin + o + x));
      // The larger of diff and -diff is the absolute value, as SSE2 has no 16-bit instruction for
      // it. The madd with ones then widens and adds neighbouring pairs.
      const __m128i absDiff = _mm_max_epi16(diff, _mm_sub_epi16(_mm_setzero_si128(), diff));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(absDiff, ones));
    }
    sum += LaneSum(acc) + AbsDifferenceRow(Jptr, stepJ, shape, w, x, Iwin + o);
  }
  return sum;
}

#else

// Without SSE2 the scalar loops do the whole job, so callers use the same three names on either
// build.
GradientSums SampleWindow(const uint8_t* I, size_t stepI, const int16_t* dI, size_t stepD, WindowShape shape,
                          BilinearWeights w, int16_t* Iwin, int16_t* Ixwin, int16_t* Iywin) {
  return SampleWindowScalar(I, stepI, dI, stepD, shape, w, Iwin, Ixwin, Iywin);
}

MismatchSums Mismatch(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin,
                      const int16_t* Ixwin, const int16_t* Iywin) {
  return MismatchScalar(J, stepJ, shape, w, Iwin, Ixwin, Iywin);
}

int64_t AbsDifference(const uint8_t* J, size_t stepJ, WindowShape shape, BilinearWeights w, const int16_t* Iwin) {
  return AbsDifferenceScalar(J, stepJ, shape, w, Iwin);
}

#endif

}  // namespace lk
