#pragma once
// What every dialog builds its controls with: controls placed in dialog
// units and named by their numeric ids ("1030"), and controls read as
// integers the way the handlers read them.

#include <QString>

#include "platform/DialogUnits.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;

// Names the control by its id (none for 0) and places it; returns it.
template <typename Widget>
Widget* PlaceControl(Widget* control, int id, const DialogBaseUnits& base, int x, int y, int width, int height) {
  if (id != 0) control->setObjectName(QString::number(id));
  control->setGeometry(DialogRect(base, x, y, width, height));
  return control;
}

// A push button; only the default one answers Enter when another control has the focus.
QPushButton* PushButton(QWidget* parent, const char* text, bool isDefault = false);
void ResizeInDialogUnits(QWidget& dialog, int width, int height);

// The whole signed number an edit holds, 0 when it holds none ("12.5", "", "abc").
int EditInteger(const QLineEdit& edit);
// The number the selected item shows, 0 when nothing usable is selected.
int ListInteger(const QComboBox& list);
// A path typed into an edit, in the file system's encoding.
std::string EditPath(const QLineEdit& edit);
