#pragma once
// A discriminative correlation filter over multi-channel cell features, the
// robust mode's locator: learned on the target and its surroundings together,
// it answers with a sharp peak where the target is and stays low on the
// background, which a template's plain correlation does not.
//
// Learned in the Fourier domain, one filter per feature channel sharing one
// denominator (the least-squares solution for a Gaussian response peaked at
// the target): numerator_c = Y conj(X_c), denominator = sum_c X_c conj(X_c);
// the response to features Z is the inverse transform of
// sum_c numerator_c Z_c / (denominator + lambda). New frames are blended into
// numerator and denominator at a learning rate.
//
// A filter given a mask is background-aware: each channel's filter may be
// non-zero only where the mask is 1 (the target's own cells), so the
// surroundings in its view serve only as examples of what it must not
// answer to, and a still background cannot become part of what it follows.
// Each channel's filter H_c is the least-squares solution under that
// constraint, found by a few steps of the alternating direction method of
// multipliers from its blended numerator_c and energy_c = X_c conj(X_c):
//   H_c = (numerator_c + mu G - L) / (energy_c + mu)
//   G   = F(mask * F^-1(L + mu H_c)) / (lambda / (2 D) + mu)   (D cells)
//   L  += mu (H_c - G),  mu *= 3
// G is the filter kept; the response is the mean over channels of the
// inverse transform of G_c Z_c.
//
//   CorrelationFilter f = NewCorrelationFilter(CellFeatures(patch), sigma, mask);
//   FilterPeak p = FindFilterPeak(FilterResponse(f, CellFeatures(next)));
//   LearnCorrelationFilter(f, CellFeatures(there), 0.02);

#include <opencv2/core/mat.hpp>
#include <vector>

struct CorrelationFilter {
  cv::Mat window;                  // cosine window over the cells
  cv::Mat label;                   // spectrum of the wanted response, peaked at the origin
  std::vector<cv::Mat> numerator;  // no mask: one complex spectrum per feature channel
  cv::Mat denominator;             // no mask: real, the spectra's summed energy
  cv::Mat mask;                    // where the filter may be non-zero (mirrored about the origin); empty: anywhere
  // With a mask, each channel's own numerator, energy (real) and filter
  // spectrum, stacked one channel above the other.
  cv::Mat maskedNumerators;
  cv::Mat maskedEnergies;
  cv::Mat maskedFilters;
};

// sigma: the wanted response's spread in cells. Features of one row make a
// one-dimensional filter (over the target's sizes, for instance). mask (CV_32F,
// the features' size, two-dimensional features only), when given, is where
// the target lies in the features, centred: the filter is held to it.
CorrelationFilter NewCorrelationFilter(const std::vector<cv::Mat>& features, double sigma, const cv::Mat& mask = {});
// Blends the filter for these features in at rate (0..1).
void LearnCorrelationFilter(CorrelationFilter& f, const std::vector<cv::Mat>& features, double rate);
// The response over all cyclic shifts: element (y, x) is the score of the
// target moved by (x, y) cells, wrapped (the last column is a shift of -1).
cv::Mat FilterResponse(const CorrelationFilter& f, const std::vector<cv::Mat>& features);

struct FilterPeak {
  double value = 0;
  // (peak - min)^2 / mean((response - min)^2), the average peak-to-correlation
  // energy: high for one clear peak, low for a flat or many-peaked response.
  double sharpness = 0;
  double dx = 0;  // shift of the target, cells, sub-cell
  double dy = 0;
};
FilterPeak FindFilterPeak(const cv::Mat& response);
// Offset of the vertex of the parabola through a, b, c from b's position
// (0 unless b is a peak): a sampled peak's sub-sample place.
double ParabolaPeak(float a, float b, float c);
