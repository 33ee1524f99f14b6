#pragma once
// The application icon, drawn at start-up rather than shipped as a file: a
// tracking reticle (a ring with a crosshair round a red target point).

#include <QIcon>

QIcon ApplicationIcon();
