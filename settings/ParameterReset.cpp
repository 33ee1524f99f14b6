// ResetParameters (declared in settings/ParameterSet.h) lives beside the key
// table it walks, so that the record's own file needs nothing of the table.
#include <atomic>
#include <string>
#include <type_traits>
#include <variant>

#include "settings/ParameterKeys.h"
#include "settings/ParameterSet.h"

namespace {
template <typename T>
struct PlainOf {
  using type = T;
};
// Unwraps atomics, so that the cast in the reset turns the double default into the plain number
// type before it is stored.
template <typename T>
struct PlainOf<std::atomic<T>> {
  using type = T;
};
}  // namespace

void ResetParameters() {
  ParameterSet& p = parameters;
  for (const ParameterKey& key : ParameterKeys()) {
    // CAN_speed keeps whatever it held, even a value from an earlier load.
    if (!key.hasDefault) continue;
    std::visit(
        [&](auto member) {
          using Field = std::remove_reference_t<decltype(p.*member)>;
          if constexpr (std::is_same_v<Field, std::string>) {
            (p.*member).clear();
          } else if constexpr (std::is_same_v<Field, double>) {
            p.*member = key.defaultValue;
          } else {
            p.*member = static_cast<typename PlainOf<Field>::type>(key.defaultValue);
          }
        },
        key.field);
  }
  // Must follow the loop, because the sizes derive from the windows it has just reset: 20 gives 2
  // * ceil(14.14) = 30.
  p.update_height = UpdateSizeForWindow(p.window_height);
  p.update_width = UpdateSizeForWindow(p.window_width);
  // The window limits and the camera table have no rows in the key table, so the loop cannot reach
  // them.
  p.window_max_height = 60;
  p.window_max_width = 60;
  p.window_min_height = 10;
  p.window_min_width = 10;
  for (CameraOptics& camera : p.camera) camera = CameraOptics{};
}
