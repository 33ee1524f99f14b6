#pragma once
// The system's 32-bit millisecond tick count (CLOCK_MONOTONIC), wrapping after
// about 49.7 days; compare ticks by unsigned difference. Tests may replace the
// source to move time or to cross the wrap.

#include <cstdint>

using TickSource = uint32_t (*)();

uint32_t TickCount();
// nullptr restores the system clock.
void SetTickSource(TickSource source);
