/*
 * Reads dialog fields as trimmed integers, with 0 for text that is no integer, and as
 * file-system-encoded paths.
 */
#include "calibration/DialogControls.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>

int EditInteger(const QLineEdit& edit) { return edit.text().trimmed().toInt(); }

int ListInteger(const QComboBox& list) { return list.currentText().trimmed().toInt(); }

std::string EditPath(const QLineEdit& edit) { return QFile::encodeName(edit.text()).toStdString(); }
