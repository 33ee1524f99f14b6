#include "calibration/FocalSelection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>

#include "calibration/CalibrationPairs.h"
#include "calibration/ParallelRanges.h"

std::vector<double> focalCandidates;
double initialFocal = 0;

namespace {

constexpr double kNone = -1.0;
constexpr double kPercentile = 0.8;
constexpr size_t kMinErrorsPerRange = 1 << 18;  // below this, threads cost more than they save

// What the error of any candidate on pair q needs: with F = f^2,
// u'Wv = dot + F, u'Wu = na + F, v'Wv = nb + F.
struct PairTerms {
  double na, nb, dot, c2;
};

double PairError(const PairTerms& t, double F) {
  double uv = t.dot + F;
  double e = std::fabs(t.c2 - uv * uv / ((t.na + F) * (t.nb + F)));
  return std::isnan(e) ? std::numeric_limits<double>::infinity() : e;  // keeps the ranking a strict order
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
  const CalibrationPairs& p = calibrationPairs;
  const size_t pairs = p.Count();
  const size_t candidates = focalCandidates.size();
  const size_t k = static_cast<size_t>(std::floor(kPercentile * static_cast<double>(candidates)));

  std::vector<PairTerms> terms(pairs);
  constexpr double kRad = kPi / 180;
  for (size_t q = 0; q < pairs; ++q) {
    const NormalisedPoint &a = p.A(q), &b = p.B(q);
    const double c = std::cos(p.theta[q] * kRad);
    terms[q] = {a.x * a.x + a.y * a.y, b.x * b.x + b.y * b.y, a.x * b.x + a.y * b.y, c * c};
  }

  // A candidate can only win when at least k + 1 of its errors are at most the
  // best score found so far; the others are passed over without ranking.
  std::atomic<double> bestScore{std::numeric_limits<double>::infinity()};
  const size_t ranges = RangeCount(candidates, kMinErrorsPerRange / std::max<size_t>(1, pairs));
  std::vector<Choice> rangeChoice(ranges);
  RunOverRanges(candidates, kMinErrorsPerRange / std::max<size_t>(1, pairs), [&](size_t begin, size_t end, size_t r) {
    std::vector<double> row(pairs);
    Choice& choice = rangeChoice[r];
    for (size_t c = begin; c < end; ++c) {
      const double F = focalCandidates[c] * focalCandidates[c];
      if (PairError(terms[0], F) == 0.0) continue;
      const double bound = bestScore.load(std::memory_order_relaxed);
      size_t within = 0;
      for (size_t q = 0; q < pairs; ++q) {
        row[q] = PairError(terms[q], F);
        within += row[q] <= bound;
      }
      if (within <= k) continue;
      std::nth_element(row.begin(), row.begin() + k, row.end());
      Choice mine{row[k], static_cast<long>(c)};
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
    std::cout << "Prvek s minimalni hodnotou ma index ohniskove vzdalenosti: " << best.index << " " << std::endl;
    initialFocal = focalCandidates[best.index];
  }
  focalCandidates.clear();
  return chosen;
}
