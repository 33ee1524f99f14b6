#include "head/RotationHistory.h"

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "platform/Tick.h"
#include "settings/ParameterSet.h"

namespace {

struct Slot {
  Matrix3 matrix;
  uint32_t stamp = 0;
};

std::mutex historyLock;
std::array<Slot, kRotationSlots> slots;
int writeIndex = -1;
bool slotsFromAngles = false;  // rotation_compensation as the history was last reset

int Previous(int c) { return c == 0 ? kRotationSlots - 1 : c - 1; }

}  // namespace

Matrix3 SlotMatrix(double tilt, double pan, double roll) {
  // Rodrigues' formula for the rotation vector (tilt, pan, roll): a ray fixed
  // in the world turns against the camera, so the matrix turns by +vector.
  constexpr double kRad = std::numbers::pi / 180.0;
  const double v[3] = {tilt * kRad, pan * kRad, roll * kRad};
  const double angle = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  Matrix3 m = IdentityMatrix();
  if (angle == 0) return m;
  const double k[3] = {v[0] / angle, v[1] / angle, v[2] / angle};
  const Matrix3 K{{{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}}};
  const Matrix3 K2 = Multiply(K, K);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] += std::sin(angle) * K[i][j] + (1 - std::cos(angle)) * K2[i][j];
  return m;
}

void ResetRotationHistory() {
  // Read here, on the tracking thread; pushes on the control thread use the copy under the lock.
  const bool fromAngles = parameters.rotation_compensation != 0;
  std::lock_guard lock(historyLock);
  for (Slot& slot : slots) slot = Slot{IdentityMatrix(), 0};
  writeIndex = 0;
  slotsFromAngles = fromAngles;
}

void DisableRotationHistory() {
  std::lock_guard lock(historyLock);
  writeIndex = -1;
}

void PushRotation(double tilt, double pan, double roll) {
  const Matrix3 record = SlotMatrix(tilt, pan, roll);
  std::lock_guard lock(historyLock);
  if (writeIndex < 0) return;
  Slot& slot = slots[writeIndex];
  if (slotsFromAngles) {
    slot.matrix = record;
  } else {
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) std::swap(slot.matrix[i][j], slot.matrix[j][i]);
  }
  slot.stamp = TickCount();
  writeIndex = writeIndex == kRotationSlots - 1 ? 0 : writeIndex + 1;
}

Matrix3 ComposeRotation(uint32_t after, uint32_t upTo) {
  Matrix3 result = IdentityMatrix();
  std::lock_guard lock(historyLock);
  if (writeIndex < 0) return result;
  int c = Previous(writeIndex);
  while (slots[c].stamp > upTo && c != writeIndex) c = Previous(c);
  while (slots[c].stamp > after && c != writeIndex) {
    result = Multiply(result, slots[c].matrix);
    c = Previous(c);
  }
  return result;
}
