#pragma once
// Normalised cross-correlation of a template over a region, all channels
// together: what the library's TM_CCOEFF_NORMED gives, built from
// one-channel correlations, since the library's own multi-channel path costs
// several times as much.
//
// Each channel's template and each placement's window are taken about their
// own means; the sums over channels of their products, over the root of the
// sums of their energies, is the response. A placement whose window or
// template has no energy (a flat patch) has nothing to correlate and answers
// 0, where the library answers 1 for a flat template.
//
//   cv::Mat response;  // (region - templ + 1) in size, CV_32F, -1..1
//   NormalisedCorrelation(region, templ, response);

#include <opencv2/core/mat.hpp>

// region and templ: CV_32F of the same number of channels, templ no larger than region.
void NormalisedCorrelation(const cv::Mat& region, const cv::Mat& templ, cv::Mat& response);
