#pragma once
// Window layouts are written in dialog units, which scale with the dialog
// font: a horizontal unit is a quarter of the font's average character width,
// a vertical unit an eighth of its height. The average width is taken over
// the 52 Latin letters, rounded to the nearest pixel.
//
// Example: a font whose letters average 6 pixels and whose lines are 14
// pixels high places the rectangle 7,25; 50x14 at (11, 44), 75 x 25 pixels.

#include <QFont>
#include <QRect>

struct DialogBaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogRect(const DialogBaseUnits& base, int x, int y, int width, int height);
