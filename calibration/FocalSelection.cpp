#include "calibration/FocalSelection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <numeric>

#include "calibration/CalibrationPairs.h"
#include "calibration/ParallelRanges.h"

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

PairTerms TermsOfPairs(const CalibrationPairs& p) {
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

// The element at position k of the ascending errors in row (a NaN as infinity).
double KthError(std::vector<double>& row, size_t k) {
  for (double& e : row) {
    if (std::isnan(e)) e = std::numeric_limits<double>::infinity();
  }
  std::nth_element(row.begin(), row.begin() + static_cast<long>(k), row.end());
  return row[k];
}

// The candidate's score: the element at position k of its ascending errors.
double Score(const PairTerms& t, double F, size_t k, std::vector<double>& row) {
  PairErrors(t, F, 0, row.size(), row.data());
  return KthError(row, k);
}

// Whether the score can be at most bound, i.e. at least k + 1 errors are at
// most bound. Stops as soon as too many errors exceed it; when it does not,
// row holds all the errors.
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

// The least error that pair q can have for any F in [lo, hi]. Its term
// g(F) = (dot + F)^2 / ((na + F)(nb + F)) has the logarithmic derivative
//   (2 na nb - dot (na + nb) + F (na + nb - 2 dot)) / ((dot + F)(na + F)(nb + F)),
// so g is monotonic between the zeros of the two linear factors on top and
// the range of g over the interval lies between its values at the ends and at
// those zeros inside it. 0 when that cannot be told (a NaN).
double LeastError(const PairTerms& t, size_t q, double lo, double hi) {
  const double na = t.na[q], nb = t.nb[q], dot = t.dot[q];
  auto g = [&](double F) {
    const double uv = dot + F;
    return uv * uv / ((na + F) * (nb + F));
  };
  double low = g(lo), high = low;
  auto include = [&](double F) {
    const double v = g(F);
    if (v < low) low = v;
    if (v > high) high = v;
  };
  include(hi);
  const double slope = na + nb - 2 * dot;
  for (double F : {-dot, slope != 0 ? (dot * (na + nb) - 2 * na * nb) / slope : lo}) {
    if (F > lo && F < hi) include(F);
  }
  const double c2 = t.c2[q];
  if (c2 < low) return low - c2;
  if (c2 > high) return c2 - high;
  return 0;  // also for a NaN
}

// Rounding in the errors and in their least values stays far below this.
constexpr double kRoundingMargin = 1e-12;

// Whether no candidate F in [lo, hi] can score at most bound: more than
// pairs - (k + 1) pairs have a least error above it.
bool NoneCanReach(const PairTerms& t, double lo, double hi, size_t k, double bound) {
  const size_t pairs = t.c2.size();
  const size_t allowedAbove = pairs - (k + 1);
  size_t above = 0;
  for (size_t q = 0; q < pairs; ++q) {
    above += LeastError(t, q, lo, hi) > bound + kRoundingMargin;
    if (above > allowedAbove) return true;
    if (above + (pairs - q - 1) <= allowedAbove) return false;
  }
  return false;
}

struct Choice {
  double score = std::numeric_limits<double>::infinity();
  long index = -1;

  // Lower score, then earlier candidate.
  bool Beats(const Choice& other) const {
    return other.index < 0 || score < other.score || (score == other.score && index < other.index);
  }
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

// A candidate that takes part: its squared focal length and its index.
struct Entry {
  double F;
  long index;
};

// Candidates this many or fewer are scored one by one.
constexpr size_t kLeaf = 4;
// Candidates scored before the runs, for a first bound.
constexpr size_t kSeeds = 16;

// Finds the best of the entries [begin, end), sorted by F, into choice. A run
// of neighbouring candidates is passed over as a whole when no focal length
// between its ends can reach the best score so far; otherwise it is halved.
class RunSearch {
 public:
  RunSearch(const PairTerms& terms, size_t k, std::atomic<double>& bestScore, std::atomic<size_t>& done,
            size_t candidates, const FocalProgress& progress)
      : terms_(terms),
        k_(k),
        bestScore_(bestScore),
        done_(done),
        candidates_(candidates),
        progress_(progress),
        row_(terms.c2.size()) {}

  void Settle(const Entry* begin, const Entry* end, Choice& choice) {
    const size_t n = static_cast<size_t>(end - begin);
    if (n > kLeaf) {
      if (NoneCanReach(terms_, begin->F, (end - 1)->F, k_, Bound())) return Advance(n);
      const Entry* middle = begin + n / 2;
      Settle(begin, middle, choice);
      Settle(middle, end, choice);
      return;
    }
    for (const Entry* e = begin; e != end; ++e) {
      if (MayReach(terms_, e->F, k_, Bound(), row_)) {
        const Choice mine{KthError(row_, k_), e->index};
        if (mine.Beats(choice)) {
          choice = mine;
          LowerBound(bestScore_, mine.score);
        }
      }
    }
    Advance(n);
  }

 private:
  double Bound() const { return bestScore_.load(std::memory_order_relaxed); }

  // Counts settled candidates and reports about every percent of them.
  void Advance(size_t n) {
    if (!progress_) return;
    const size_t percent = std::max<size_t>(1, candidates_ / 100);
    const size_t before = done_.fetch_add(n, std::memory_order_relaxed);
    if (before / percent != (before + n) / percent)
      progress_(static_cast<double>(before + n) / static_cast<double>(candidates_));
  }

  const PairTerms& terms_;
  size_t k_;
  std::atomic<double>& bestScore_;
  std::atomic<size_t>& done_;
  size_t candidates_;
  const FocalProgress& progress_;
  std::vector<double> row_;
};

double MedianCandidate(const std::vector<double>& candidates) {
  std::vector<double> sorted = candidates;
  auto middle = sorted.begin() + static_cast<long>(sorted.size() / 2);
  std::nth_element(sorted.begin(), middle, sorted.end());
  return *middle;
}

}  // namespace

std::vector<double> ComputeFocalCandidates(const CalibrationPairs& pairs) {
  const CalibrationPairs& p = pairs;
  std::vector<double> candidates(p.Count(), kNone);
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
    candidates[i] = std::sqrt(w);
  }
  return candidates;
}

void ScoreFocalCandidates(std::vector<double>& candidates) { std::erase(candidates, kNone); }

std::optional<double> SelectInitialFocal(const CalibrationPairs& pairs, std::vector<double>& candidates,
                                         const FocalProgress& progress) {
  const size_t pairCount = pairs.Count();
  const size_t candidateCount = candidates.size();
  if (candidateCount == 0 || pairCount == 0) {
    candidates.clear();
    return std::nullopt;
  }
  const size_t k = static_cast<size_t>(std::floor(kPercentile * static_cast<double>(candidateCount)));
  const PairTerms inOrder = TermsOfPairs(pairs);
  const PairTerms firstPair = Reordered(inOrder, {0});
  std::vector<double> row(pairCount);

  // Only a candidate with at least k + 1 errors at most the best score so far
  // can win; every bound is the score of a candidate that takes part. The
  // median candidate gives the first bound, and the pairs it fits worst are
  // looked at first, so that most candidates are passed over early (counts
  // and scores do not depend on the order of the pairs). Candidates of
  // similar focal length have similar errors, so they are sorted by it and
  // passed over in runs.
  const double medianFocal = MedianCandidate(candidates);
  const double median = medianFocal * medianFocal;
  const bool medianTakesPart = TakesPart(firstPair, median);
  std::atomic<double> bestScore{medianTakesPart ? Score(inOrder, median, k, row)
                                                : std::numeric_limits<double>::infinity()};
  const PairTerms terms = Reordered(inOrder, WorstFirst(inOrder, median, row));
  std::vector<Entry> entries;
  entries.reserve(candidateCount);
  for (size_t c = 0; c < candidateCount; ++c) {
    const double F = candidates[c] * candidates[c];
    if (TakesPart(firstPair, F)) entries.push_back({F, static_cast<long>(c)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.F < b.F || (a.F == b.F && a.index < b.index); });
  // Equal focal lengths score alike, so of each only the first can be chosen
  // (repeated runs over the same grid give many).
  entries.erase(std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.F == b.F; }),
                entries.end());

  // A few candidates spread over the sorted ones tighten the bound before the
  // runs start (the bound decides nothing but what is passed over).
  for (size_t i = 1; i < kSeeds && !entries.empty(); ++i) {
    const double F = entries[i * (entries.size() - 1) / kSeeds].F;
    if (MayReach(terms, F, k, bestScore, row)) LowerBound(bestScore, KthError(row, k));
  }

  const size_t perRange = std::max<size_t>(kLeaf, kMinErrorsPerRange / pairCount);
  std::vector<Choice> rangeChoice(RangeCount(entries.size(), perRange));
  std::atomic<size_t> done{candidateCount - entries.size()};
  RunOverRanges(entries.size(), perRange, [&](size_t begin, size_t end, size_t r) {
    RunSearch(terms, k, bestScore, done, candidateCount, progress)
        .Settle(entries.data() + begin, entries.data() + end, rangeChoice[r]);
  });

  Choice best;
  for (const Choice& c : rangeChoice) {
    if (c.index >= 0 && c.Beats(best)) best = c;
  }
  std::optional<double> chosen;
  if (best.index >= 0) {
    std::cerr << "Prvek s minimalni hodnotou ma index ohniskove vzdalenosti: " << best.index << " " << std::endl;
    chosen = candidates[best.index];
  }
  candidates.clear();
  return chosen;
}
