#pragma once
// The fit's starting focal length, chosen from the measured pairs alone.
// Under the simplest camera (square pixels, no skew, principal point at the
// image centre) each pair gives a focal length in closed form; each candidate
// is tried on all pairs and the one whose error at the 80th percentile is
// smallest wins. Focal lengths are in normalised units (pixels / 352).
//
// Each candidate's errors are computed, ranked and dropped in turn instead of
// being kept in a candidates x pairs table, which would grow with the fourth
// power of the recorded points. Candidates are taken in order of focal length,
// and a run of them is passed over whole when a bound on every pair's error
// between the run's ends shows that none can beat the best score so far; only
// candidates near the best are scored one by one. The choice is the same.

#include <functional>
#include <optional>
#include <vector>

#include "calibration/CalibrationPairs.h"

// Called about every percent of SelectInitialFocal's candidates with the share
// done (0..1], from whichever of its threads gets there; empty: no calls.
using FocalProgress = std::function<void(double done)>;

// One candidate per pair, in pair order; -1 for a pair that gives no focal
// length. For pair (u, v) with angle theta, w solves
// cos^2(theta) (u'Wu)(v'Wv) = (u'Wv)^2 for W = diag(1, 1, w); the candidate
// is sqrt of its larger positive root. Pairs whose squared cosine is 1 (no
// rotation) give -1.
std::vector<double> ComputeFocalCandidates(const CalibrationPairs& pairs);
// Drops the -1 candidates, keeping the order of the others.
void ScoreFocalCandidates(std::vector<double>& candidates);
// Scores candidate f by the error |cos^2(theta_q) - (u'Wv)^2 / ((u'Wu)(v'Wv))|,
// W = diag(1, 1, f^2), over all pairs q: the element at position
// floor(0.8 * candidates) of its ascending errors. A candidate whose error on
// the first pair is exactly 0 takes no part. Returns the smallest score's
// candidate (the first of equal ones), the fit's starting focal length, after
// printing its position; nothing when none took part. Empties the candidates
// either way, so that their memory is free for the fit.
std::optional<double> SelectInitialFocal(const CalibrationPairs& pairs, std::vector<double>& candidates,
                                         const FocalProgress& progress = {});
