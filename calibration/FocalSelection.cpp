#include "calibration/FocalSelection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>

#include "calibration/CalibrationPairs.h"
#include "calibration/ParallelRanges.h"

std::vector<double> focalCandidates;
double initialFocal = 0;
std::function<void(double done)> focalSelectionProgress;

namespace {

constexpr double kNone = -1.0;
constexpr double kPercentile = 0.8;
constexpr size_t kMinErrorsPerRange = 1 << 18;  // below this, threads cost more than they save
constexpr size_t kBlock = 512;                  // pairs between two looks at the early exit

// What the error of any candidate on pair q needs, one array per term, read
// in sequence by the error loop: with F = f^2, u'Wv = dot + F,
// u'Wu = na + F, v'Wv = nb + F.
struct PairTerms {
  std::vector<double> na, nb, dot, c2;
};

PairTerms TermsOfPairs() {
  const CalibrationPairs& p = calibrationPairs;
  PairTerms t;
  for (auto* v : {&t.na, &t.nb, &t.dot, &t.c2}) v->resize(p.Count());
  constexpr double kRad = kPi / 180;
  for (size_t q = 0; q < p.Count(); ++q) {
    const NormalisedPoint &a = p.A(q), &b = p.B(q);
    const double c = std::cos(p.theta[q] * kRad);
    t.na[q] = a.x * a.x + a.y * a.y;
    t.nb[q] = b.x * b.x + b.y * b.y;
    t.dot[q] = a.x * b.x + a.y * b.y;
    t.c2[q] = c * c;
  }
  return t;
}

// Errors of the candidate F on pairs [begin, end) into error[begin, end).
void PairErrors(const PairTerms& t, double F, size_t begin, size_t end, double* error) {
  for (size_t q = begin; q < end; ++q) {
    const double uv = t.dot[q] + F;
    error[q] = std::fabs(t.c2[q] - uv * uv / ((t.na[q] + F) * (t.nb[q] + F)));
  }
}

// All errors of the candidate F, a NaN error as infinity so that the errors
// have a strict order.
void RowOfErrors(const PairTerms& t, double F, std::vector<double>& row) {
  PairErrors(t, F, 0, row.size(), row.data());
  for (double& e : row) {
    if (std::isnan(e)) e = std::numeric_limits<double>::infinity();
  }
}

// The candidate's score: the element at position k of its ascending errors.
double Score(const PairTerms& t, double F, size_t k, std::vector<double>& row) {
  RowOfErrors(t, F, row);
  std::nth_element(row.begin(), row.begin() + static_cast<long>(k), row.end());
  return row[k];
}

// Whether the score can be at most bound, i.e. at least k + 1 errors are at
// most bound. Stops as soon as too many errors exceed it.
bool MayReach(const PairTerms& t, double F, size_t k, double bound, std::vector<double>& row) {
  const size_t pairs = row.size();
  const size_t allowedAbove = pairs - (k + 1);
  size_t above = 0;
  for (size_t begin = 0; begin < pairs; begin += kBlock) {
    const size_t end = std::min(pairs, begin + kBlock);
    PairErrors(t, F, begin, end, row.data());
    for (size_t q = begin; q < end; ++q) above += !(row[q] <= bound);
    if (above > allowedAbove) return false;
  }
  return true;
}

struct Choice {
  double score = std::numeric_limits<double>::infinity();
  long index = -1;

  bool Beats(const Choice& other) const { return other.index < 0 || score < other.score; }
};

// Lowers best to score unless it is already lower; best only falls.
void LowerBound(std::atomic<double>& best, double score) {
  double current = best.load(std::memory_order_relaxed);
  while (score < current && !best.compare_exchange_weak(current, score, std::memory_order_relaxed)) {
  }
}

// Whether the candidate's error on the first pair (in pair order) is not exactly 0.
bool TakesPart(const PairTerms& firstPair, double F) {
  double first;
  PairErrors(firstPair, F, 0, 1, &first);
  return first != 0.0;
}

PairTerms Reordered(const PairTerms& t, const std::vector<size_t>& order) {
  PairTerms s;
  for (auto [to, from] : {std::pair{&s.na, &t.na}, {&s.nb, &t.nb}, {&s.dot, &t.dot}, {&s.c2, &t.c2}}) {
    to->reserve(order.size());
    for (size_t q : order) to->push_back((*from)[q]);
  }
  return s;
}

// The pairs in the order of falling error of the candidate F.
std::vector<size_t> WorstFirst(const PairTerms& t, double F, std::vector<double>& row) {
  RowOfErrors(t, F, row);
  std::vector<size_t> order(row.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return row[a] > row[b]; });
  return order;
}

double MedianCandidate() {
  std::vector<double> sorted = focalCandidates;
  auto middle = sorted.begin() + static_cast<long>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

}  // namespace

void ComputeFocalCandidates() {
  const CalibrationPairs& p = calibrationPairs;
  focalCandidates.assign(p.Count(), kNone);
  for (size_t i = 0; i < p.Count(); ++i) {
    const double xa = p.A(i).x, ya = p.A(i).y, xb = p.B(i).x, yb = p.B(i).y;
    const double C = p.cosine[i] * p.cosine[i];
    if (C - 1 == 0) continue;  // no rotation: both roots divide by zero
    const double h = (xa * xa + ya * ya + xb * xb + yb * yb) * C - 2 * (xa * xb + ya * yb);
    const double D = h * h - 4 * (C - 1) *
                                 ((xa * xa * xb * xb + ya * ya * yb * yb) * (C - 1) +
                                  (xa * xa * yb * yb + ya * ya * xb * xb) * C - 2 * xa * ya * xb * yb);
    if (D < 0) continue;
    const double r1 = (-h + std::sqrt(D)) / (2 * (C - 1));
    const double r2 = (-h - std::sqrt(D)) / (2 * (C - 1));
    double w;
    if (r1 > 0) {
      w = r2 > r1 ? r2 : r1;
    } else if (r2 > 0) {
      w = r2;
    } else {
      continue;
    }
    focalCandidates[i] = std::sqrt(w);
  }
}

void ScoreFocalCandidates() { std::erase(focalCandidates, kNone); }

bool SelectInitialFocal() {
  const size_t pairs = calibrationPairs.Count();
  const size_t candidates = focalCandidates.size();
  if (candidates == 0 || pairs == 0) {
    focalCandidates.clear();
    return false;
  }
  const size_t k = static_cast<size_t>(std::floor(kPercentile * static_cast<double>(candidates)));
  const PairTerms inOrder = TermsOfPairs();
  const PairTerms firstPair = Reordered(inOrder, {0});
  std::vector<double> row(pairs);

  // Only a candidate with at least k + 1 errors at most the best score so far
  // can win; every bound is the score of a candidate that takes part. The
  // median candidate gives the first bound, and the pairs it fits worst are
  // looked at first, so that most candidates are passed over early (counts
  // and scores do not depend on the order of the pairs).
  const double medianFocal = MedianCandidate();
  const double median = medianFocal * medianFocal;
  const bool medianTakesPart = TakesPart(firstPair, median);
  std::atomic<double> bestScore{medianTakesPart ? Score(inOrder, median, k, row)
                                                : std::numeric_limits<double>::infinity()};
  const PairTerms terms = Reordered(inOrder, WorstFirst(inOrder, median, row));
  const size_t perRange = std::max<size_t>(1, kMinErrorsPerRange / pairs);
  std::vector<Choice> rangeChoice(RangeCount(candidates, perRange));
  std::atomic<size_t> done{0};
  const size_t percent = std::max<size_t>(1, candidates / 100);
  RunOverRanges(candidates, perRange, [&](size_t begin, size_t end, size_t r) {
    std::vector<double> scratch(pairs);
    Choice& choice = rangeChoice[r];
    for (size_t c = begin; c < end; ++c) {
      if (focalSelectionProgress && (done.fetch_add(1, std::memory_order_relaxed) + 1) % percent == 0) {
        focalSelectionProgress(static_cast<double>(done.load(std::memory_order_relaxed)) /
                               static_cast<double>(candidates));
      }
      const double F = focalCandidates[c] * focalCandidates[c];
      if (!TakesPart(firstPair, F)) continue;
      if (!MayReach(terms, F, k, bestScore.load(std::memory_order_relaxed), scratch)) continue;
      const Choice mine{Score(terms, F, k, scratch), static_cast<long>(c)};
      if (mine.Beats(choice)) {
        choice = mine;
        LowerBound(bestScore, mine.score);
      }
    }
  });

  Choice best;
  for (const Choice& c : rangeChoice) {
    if (c.index >= 0 && c.Beats(best)) best = c;
  }
  const bool chosen = best.index >= 0;
  if (chosen) {
    std::cerr << "Prvek s minimalni hodnotou ma index ohniskove vzdalenosti: " << best.index << " " << std::endl;
    initialFocal = focalCandidates[best.index];
  }
  focalCandidates.clear();
  return chosen;
}
