#pragma once
// "Load / Save Configuration" (dialog 133): loads the first record of a
// calibration file into the calibration model, or saves the model's record
// into a file (CalibrationFile.h). Edit 1040 names the file to load, 1041 the
// file to save into; each has a Select button (1037, 1038) that opens the
// system's file dialog. Success shows "Data was succesfuly loaded" or
// "Data was succesfuly saved" through ShowMessage; failures show the model's
// own messages.

#include <QDialog>
#include <QFileDialog>

class CalibrationModel;
class QLineEdit;

class CalibrationLoSaDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CalibrationLoSaDlg(QWidget* parent = nullptr);

 private:
  void CreateControls();
  void ConnectControls();
  void OnSelect(QLineEdit* edit, QFileDialog::AcceptMode mode);
  void OnLoad();
  void OnSave();

  CalibrationModel& model_;
  QLineEdit* loadEdit_ = nullptr;
  QLineEdit* saveEdit_ = nullptr;
};
