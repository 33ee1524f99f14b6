#pragma once
// The keys of the parameter file (format: settings/ParameterSet.h), written
// once: the reader, the writer and the reset all walk this table. Each row
// names the field a key sets, how its value is read, its built-in default and
// the values that make sense for it (integer or real); a value outside them is
// refused with a warning instead of wrapping into nonsense on the bus or
// silently losing every target.
//
//   {"window_height", &ParameterSet::window_height, ValueKind::Integer, true, 20, 2, 510}
//   {"alpha", &ParameterSet::alpha, ValueKind::Thousandths, true, 0.1, 0, 1}
//
// The camera table's keys ("&_camera", "cam_focal_lng[i]", ...) take an index
// and a section and are read apart from this table.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "settings/ParameterSet.h"

enum class ValueKind {
  Integer,      // decimal integer, text behind it ignored
  Tenths,       // real, rounded half away from zero to one decimal
  Thousandths,  // real, rounded to three decimals
  Text,         // the whole trimmed value
  Device,       // "Canlab" (1) or "Kvaser" (2), any case; anything else 1
};

using ParameterField =
    std::variant<std::atomic<int32_t> ParameterSet::*, std::atomic<uint32_t> ParameterSet::*, int32_t ParameterSet::*,
                 uint32_t ParameterSet::*, double ParameterSet::*, std::string ParameterSet::*>;

struct ParameterKey {
  const char* name;
  ParameterField field;
  ValueKind kind;
  bool hasDefault;  // CAN_speed has none; the update sizes are computed from the window
  double defaultValue;
  double low;  // values outside low..high are refused (reals after their rounding)
  double high;
};

std::span<const ParameterKey> ParameterKeys();
// The row of a key, compared exactly; nullptr for a key the table lacks.
const ParameterKey* FindParameterKey(std::string_view name);

// A bound or value as the messages print it: the shortest text that reads back
// as the same number ("0.1", "2147483647").
std::string FormatNumber(double v);

// The field's value as the writer prints it: integers in decimal, reals in the
// stream's default format, text as it is, the device by name.
std::string FormatParameter(const ParameterSet& p, const ParameterKey& key);
