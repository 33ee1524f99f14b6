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
#include <vector>

// One per pair of calibrationPairs, in pair order; -1 for a pair that gives
// no focal length. Emptied by SelectInitialFocal.
extern std::vector<double> focalCandidates;
// The chosen candidate, read by the fit.
extern double initialFocal;
// Called about every percent of SelectInitialFocal's candidates with the share
// done (0..1], from whichever of its threads gets there; empty: no calls.
extern std::function<void(double done)> focalSelectionProgress;

// For pair (u, v) with angle theta, w solves cos^2(theta) (u'Wu)(v'Wv) = (u'Wv)^2
// for W = diag(1, 1, w); the candidate is sqrt of its larger positive root.
// Pairs whose squared cosine is 1 (no rotation) give -1.
void ComputeFocalCandidates();
// Drops the -1 candidates, keeping the order of the others.
void ScoreFocalCandidates();
// Scores candidate f by the error |cos^2(theta_q) - (u'Wv)^2 / ((u'Wu)(v'Wv))|,
// W = diag(1, 1, f^2), over all pairs q: the element at position
// floor(0.8 * candidates) of its ascending errors. A candidate whose error on
// the first pair is exactly 0 takes no part. Sets initialFocal to the smallest
// score's candidate (the first of equal ones), prints its position, and
// empties the candidates. False, initialFocal untouched, when none took part.
bool SelectInitialFocal();
