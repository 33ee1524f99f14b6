/*
 * Derives base units from a font and scales dialog-unit rectangles to pixels.
 */
#include "platform/DialogUnits.h"

#include <QFontMetrics>

namespace {

// units * base / divisor, rounded to the nearest pixel.
int Scale(int units, int base, int divisor) {
  const int product = units * base;
  // Adding half the divisor away from zero rounds both signs alike: 7 * 6 = 42 gives 44 / 4 = 11,
  // and -42 gives -11.
  return (product >= 0 ? product + divisor / 2 : product - divisor / 2) / divisor;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // letters / 26 is twice the average width, so adding 1 before halving rounds it.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogRect(const DialogBaseUnits& base, int x, int y, int width, int height) {
  return {Scale(x, base.x, 4), Scale(y, base.y, 8), Scale(width, base.x, 4), Scale(height, base.y, 8)};
}
