/*
 * Creates push buttons, sizes dialogs through DialogUnits and reads values out of controls.
 */
#include "platform/DialogControls.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

QPushButton* PushButton(QWidget* parent, const char* text, bool isDefault) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  // Qt makes buttons in a dialog auto-default, which would let a focused button take over Enter
  // from the default one.
  button->setAutoDefault(false);
  button->setDefault(isDefault);
  return button;
}

void ResizeInDialogUnits(QWidget& dialog, int width, int height) {
  dialog.resize(DialogRect(BaseUnitsOf(dialog.font()), 0, 0, width, height).size());
}

// toInt gives 0 for overflowing text too.
int EditInteger(const QLineEdit& edit) { return edit.text().trimmed().toInt(); }

int ListInteger(const QComboBox& list) { return list.currentText().trimmed().toInt(); }

std::string EditPath(const QLineEdit& edit) { return QFile::encodeName(edit.text()).toStdString(); }
