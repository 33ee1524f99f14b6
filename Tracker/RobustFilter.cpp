/*
 * Learns Fourier-domain filters from cell features and scores new features against them.
 * NewCorrelationFilter fixes the window, label and mirrored mask, then learns once at rate 1;
 * later calls reuse these, so features must keep the cell size they had at creation. Learning and
 * response both take their feature spectra from Spectra, so both see the same windowing. A mask
 * sends them through the stacked masked matrices; without one, numerator and denominator are
 * stored apart and divided only when a response is asked for. FindFilterPeak turns a response into
 * a signed, sub-cell shift.
 */
#include "Tracker/RobustFilter.h"

#include <cmath>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Tracker/RobustTuning.h"

using namespace robust_tuning;

namespace {

// Features of one row each are transformed together, one row apiece.
bool Rows(const std::vector<cv::Mat>& features) { return features.front().rows == 1; }

std::vector<cv::Mat> Spectra(const CorrelationFilter& f, const std::vector<cv::Mat>& features) {
  // One-row features give a single matrix with one spectrum per row, so the returned vector has
  // size 1 however many features there are. The unmasked paths test Rows() before they treat its
  // index as a channel.
  if (Rows(features)) {
    cv::Mat all;
    cv::vconcat(features, all);
    all = all.mul(cv::repeat(f.window, all.rows, 1));
    std::vector<cv::Mat> out(1);
    cv::dft(all, out[0], cv::DFT_ROWS | cv::DFT_COMPLEX_OUTPUT);
    return out;
  }
  std::vector<cv::Mat> out(features.size());
  for (size_t c = 0; c < features.size(); ++c) cv::dft(features[c].mul(f.window), out[c], cv::DFT_COMPLEX_OUTPUT);
  return out;
}

// Gaussian of the given spread centred on element (0, 0), wrapped around.
cv::Mat WrappedGaussian(cv::Size size, double sigma) {
  cv::Mat g(size, CV_32F);
  for (int y = 0; y < size.height; ++y) {
    // Indexes past the middle stand for negative shifts: with 16 rows, y = 15 gives dy = -1 and
    // weighs as much as y = 1.
    const int dy = y <= size.height / 2 ? y : y - size.height;
    for (int x = 0; x < size.width; ++x) {
      const int dx = x <= size.width / 2 ? x : x - size.width;
      g.at<float>(y, x) = static_cast<float>(std::exp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma)));
    }
  }
  return g;
}

// A complex spectrum scaled element by element by a real one.
cv::Mat Scaled(const cv::Mat& spectrum, const cv::Mat& real) {
  cv::Mat both;
  const cv::Mat parts[] = {real, real};
  cv::merge(parts, 2, both);
  return spectrum.mul(both);
}

// A correlation filter's cells lie mirrored about the origin from the
// target's cells in its features.
cv::Mat Mirrored(const cv::Mat& mask) {
  cv::Mat out(mask.size(), CV_32F);
  const int rows = mask.rows, cols = mask.cols;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) out.at<float>(y, x) = mask.at<float>((rows - y) % rows, (cols - x) % cols);
  return out;
}

// One channel's rows of a stack of channels (spectra or filters, one
// channel above the other): element-wise work on a stack is one operation
// for all channels.
cv::Mat Channel(const cv::Mat& stack, int c, int rows) { return stack.rowRange(c * rows, (c + 1) * rows); }

// Every channel's filter held to the mask, from the stacked blended
// numerators and energies (see the header), starting from the filters
// without the mask.
cv::Mat SolveMasked(const cv::Mat& numerator, const cv::Mat& energy, const cv::Mat& mask) {
  const int rows = mask.rows, channels = numerator.rows / rows;
  const cv::Mat masks = cv::repeat(mask, channels, 1);
  const double cells = static_cast<double>(mask.total());
  cv::Mat h(numerator.size(), CV_32F), held(numerator.size(), CV_32FC2);
  const auto toFilters = [&](const cv::Mat& spectra) {
    for (int c = 0; c < channels; ++c) {
      // out is a header onto h's own rows and already has the transform's size and type, so idft
      // writes through it into the stack instead of allocating.
      cv::Mat out = Channel(h, c, rows);
      cv::idft(Channel(spectra, c, rows), out, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    }
  };
  const auto toSpectra = [&] {
    for (int c = 0; c < channels; ++c) {
      cv::Mat out = Channel(held, c, rows);
      cv::dft(Channel(h, c, rows), out, cv::DFT_COMPLEX_OUTPUT);
    }
  };
  // The energy is each channel's own, not the sum over channels, so each starts from its own
  // regularised solution. Masking it next gives held a start that already obeys the constraint.
  toFilters(Scaled(numerator, 1.0 / (energy + kLambda)));
  cv::multiply(h, masks, h);
  toSpectra();
  // Each step's element-wise work is one pass over the interleaved parts of
  // every channel's spectra (free: H_c, held: G, multiplier: L in the
  // header): as separate matrix operations it cost more than the transforms.
  cv::Mat multiplier = cv::Mat::zeros(numerator.size(), CV_32FC2);
  cv::Mat free(numerator.size(), CV_32FC2), toHold(numerator.size(), CV_32FC2);
  // The flat loops below walk whole stacks through one pointer, which relies on each matrix being
  // allocated in one piece without gaps between rows. Element i has one energy, e[i], and two
  // spectrum floats, 2i and 2i + 1.
  const size_t elements = numerator.total(), parts = 2 * elements;
  const float* n = numerator.ptr<float>();
  const float* e = energy.ptr<float>();
  float* l = multiplier.ptr<float>();
  float* fr = free.ptr<float>();
  float* t = toHold.ptr<float>();
  auto mu = static_cast<float>(kMaskPenalty);
  for (int step = 0; step < kMaskSteps; ++step) {
    const float* held0 = held.ptr<float>();
    for (size_t i = 0; i < elements; ++i) {
      const float inverse = 1.0f / (e[i] + mu);
      for (size_t k = 2 * i; k < 2 * i + 2; ++k) {
        fr[k] = (n[k] + mu * held0[k] - l[k]) * inverse;
        t[k] = l[k] + mu * fr[k];
      }
    }
    toFilters(toHold);
    // This scale and the multiplier update below must use the same mu that built toHold, so mu
    // grows only at the end of the step.
    cv::multiply(h, masks, h, 1.0 / (kLambda / (2 * cells) + mu));
    toSpectra();
    const float* held1 = held.ptr<float>();
    for (size_t i = 0; i < parts; ++i) l[i] += mu * (fr[i] - held1[i]);
    mu *= static_cast<float>(kMaskPenaltyGrowth);
  }
  // held is returned rather than free because it was transformed from masked filters; free only
  // approaches the mask.
  return held;
}

void LearnMasked(CorrelationFilter& f, const std::vector<cv::Mat>& X, double rate) {
  const int rows = f.label.rows, channels = static_cast<int>(X.size());
  cv::Mat numerator(rows * channels, f.label.cols, CV_32FC2), energy(rows * channels, f.label.cols, CV_32F), power;
  for (int c = 0; c < channels; ++c) {
    cv::Mat n = Channel(numerator, c, rows), e = Channel(energy, c, rows);
    cv::mulSpectrums(f.label, X[c], n, 0, true);
    // A spectrum times its own conjugate is real, so the first channel carries the whole energy.
    cv::mulSpectrums(X[c], X[c], power, 0, true);
    cv::extractChannel(power, e, 0);
  }
  if (rate >= 1 || f.maskedNumerators.size() != numerator.size()) {
    f.maskedNumerators = numerator;
    f.maskedEnergies = energy;
  } else {
    cv::addWeighted(f.maskedNumerators, 1 - rate, numerator, rate, 0, f.maskedNumerators);
    cv::addWeighted(f.maskedEnergies, 1 - rate, energy, rate, 0, f.maskedEnergies);
  }
  // Blending touches only numerators and energies; the filters are solved afresh from them, so the
  // mask holds exactly after every update.
  f.maskedFilters = SolveMasked(f.maskedNumerators, f.maskedEnergies, f.mask);
}

}  // namespace

double ParabolaPeak(float a, float b, float c) {
  // The second difference is negative only where the curve bends down; a flat or rising bend gives
  // 0. For 0.5, 1, 0.7 it is -0.8 and the offset 0.125, towards the higher neighbour. The offset
  // stays within half a step as long as b is no lower than a and c.
  const double d = static_cast<double>(a) - 2.0 * b + c;
  return d < 0 ? 0.5 * (a - c) / d : 0.0;
}

CorrelationFilter NewCorrelationFilter(const std::vector<cv::Mat>& features, double sigma, const cv::Mat& mask) {
  CorrelationFilter f;
  if (!mask.empty()) f.mask = Mirrored(mask);
  const cv::Size size = features.front().size();
  if (size.height == 1) {
    // A filter over one row (sizes of the target): a cosine window along it.
    f.window.create(size, CV_32F);
    // Counting from x + 1 over width + 1 keeps the ends above zero, so the outermost sizes still
    // count: a width of 3 gives 0.5, 1, 0.5.
    for (int x = 0; x < size.width; ++x) {
      f.window.at<float>(0, x) =
          static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * (x + 1) / (size.width + 1)));
    }
  } else {
    cv::createHanningWindow(f.window, size, CV_32F);
  }
  cv::dft(WrappedGaussian(size, sigma), f.label, cv::DFT_COMPLEX_OUTPUT);
  // Learning reads the window, label and mask, so it must come after all three are set; rate 1
  // stores the result without blending.
  LearnCorrelationFilter(f, features, 1.0);
  return f;
}

void LearnCorrelationFilter(CorrelationFilter& f, const std::vector<cv::Mat>& features, double rate) {
  const std::vector<cv::Mat> X = Spectra(f, features);
  if (!f.mask.empty()) {
    LearnMasked(f, X, rate);
    return;
  }
  std::vector<cv::Mat> numerator(X.size());
  cv::Mat denominator, energy;
  if (Rows(features)) {
    // All rows at once: their transforms are the rows of X[0].
    cv::mulSpectrums(cv::repeat(f.label, X[0].rows, 1), X[0], numerator[0], cv::DFT_ROWS, true);
    cv::mulSpectrums(X[0], X[0], energy, cv::DFT_ROWS, true);
    // Summing down the rows leaves a one-row denominator shared by all features.
    cv::reduce(energy, denominator, 0, cv::REDUCE_SUM);
  } else {
    denominator = cv::Mat::zeros(f.label.size(), CV_32FC2);
    for (size_t c = 0; c < X.size(); ++c) {
      cv::mulSpectrums(f.label, X[c], numerator[c], 0, true);
      cv::mulSpectrums(X[c], X[c], energy, 0, true);
      denominator += energy;
    }
  }
  cv::extractChannel(denominator, denominator, 0);
  // With nothing stored yet, or at full rate, there is nothing to blend with and the new values
  // replace the old.
  if (rate >= 1 || f.numerator.size() != numerator.size()) {
    f.numerator = std::move(numerator);
    f.denominator = denominator;
    return;
  }
  for (size_t c = 0; c < X.size(); ++c)
    cv::addWeighted(f.numerator[c], 1 - rate, numerator[c], rate, 0, f.numerator[c]);
  cv::addWeighted(f.denominator, 1 - rate, denominator, rate, 0, f.denominator);
}

cv::Mat FilterResponse(const CorrelationFilter& f, const std::vector<cv::Mat>& features) {
  const std::vector<cv::Mat> Z = Spectra(f, features);
  cv::Mat sum, product;
  if (!f.mask.empty()) {
    sum = cv::Mat::zeros(f.label.size(), CV_32FC2);
    const int rows = f.label.rows;
    for (int c = 0; c < static_cast<int>(Z.size()) && (c + 1) * rows <= f.maskedFilters.rows; ++c) {
      cv::mulSpectrums(Channel(f.maskedFilters, c, rows), Z[c], product, 0);
      sum += product;
    }
    cv::Mat response;
    cv::idft(sum, response, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
    // No division by energy is needed here, since SolveMasked has already put it into the filters.
    return response * (1.0 / static_cast<double>(Z.size()));
  }
  if (Rows(features)) {
    // The numerator already holds the conjugate of the learned features, so this product is plain.
    cv::mulSpectrums(f.numerator[0], Z[0], product, cv::DFT_ROWS);
    cv::reduce(product, sum, 0, cv::REDUCE_SUM);
  } else {
    sum = cv::Mat::zeros(f.label.size(), CV_32FC2);
    for (size_t c = 0; c < Z.size() && c < f.numerator.size(); ++c) {
      cv::mulSpectrums(f.numerator[c], Z[c], product, 0);
      sum += product;
    }
  }
  cv::Mat parts[2];
  cv::split(sum, parts);
  // kLambda is added to a copy at response time, so repeated blending never accumulates it in the
  // stored denominator.
  const cv::Mat d = f.denominator + kLambda;
  cv::divide(parts[0], d, parts[0]);
  cv::divide(parts[1], d, parts[1]);
  cv::merge(parts, 2, sum);
  cv::Mat response;
  cv::idft(sum, response, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
  return response;
}

FilterPeak FindFilterPeak(const cv::Mat& r) {
  double value = 0, low = 0;
  cv::Point at;
  cv::minMaxLoc(r, &low, &value, nullptr, &at);
  const int w = r.cols, h = r.rows;
  // Neighbours wrap as the response does: left of column 0 is the last column.
  const auto v = [&](int y, int x) { return r.at<float>((y + h) % h, (x + w) % w); };
  FilterPeak p;
  p.value = value;
  cv::Mat above = r - low;
  const double energy = cv::mean(above.mul(above))[0];
  // A lone spike of 1 among four cells has mean square 0.25 and scores 4; two equal spikes score
  // 2. A constant response has no energy and scores 0.
  p.sharpness = energy > 0 ? (value - low) * (value - low) / energy : 0;
  p.dx = at.x + (w >= 3 ? ParabolaPeak(v(at.y, at.x - 1), v(at.y, at.x), v(at.y, at.x + 1)) : 0.0);
  p.dy = at.y + (h >= 3 ? ParabolaPeak(v(at.y - 1, at.x), v(at.y, at.x), v(at.y + 1, at.x)) : 0.0);
  // Unwrapping follows the sub-cell step: with 16 columns, a peak at 15 with offset 0.25 becomes
  // 15.25, then -0.75.
  if (p.dx > w / 2.0) p.dx -= w;
  if (p.dy > h / 2.0) p.dy -= h;
  return p;
}
