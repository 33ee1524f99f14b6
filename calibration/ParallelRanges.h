#pragma once
// Splits [0, count) into contiguous ranges, one per hardware thread, and runs
// body(begin, end, rangeIndex) for each: the last range on the calling thread,
// the others on threads that live only for this call. With fewer than
// minPerRange items per range, fewer ranges are used (one runs inline).

#include <cstddef>
#include <functional>

using RangeBody = std::function<void(size_t begin, size_t end, size_t rangeIndex)>;

// Returns the number of ranges used (at least 1, also for count 0).
size_t RunOverRanges(size_t count, size_t minPerRange, const RangeBody& body);

// The number of ranges RunOverRanges will use for these arguments.
size_t RangeCount(size_t count, size_t minPerRange);
