#pragma once
// "Calibration Window" (dialog 129): computes a camera matrix from the
// measured points with the model chosen in list 1018, shows the matrix the
// calibration model holds, and opens the Load / Save dialog. Its controls are
// named by their ids; texts it shows:
//
//   1024 after Calculate   "352\t0\t12\n0\t350\t-8\n0\t0\t1"
//   1024 after Show        "352\t0\t12\n0\t350\t-8\n0\t0\t1\nZoom:\t12\n"
//   1026, 1027 after Real position   the integers of edits 1009 and 1010
//   1031 after Rotate      "Le MUF"
//
// Messages go through ShowMessage (MessageSink.h). OK checks that both
// edits hold a number between -359 and 359 before it closes.

#include <QDialog>

class CalibrationModel;
class QComboBox;
class QLabel;
class QLineEdit;

class CalibrationDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CalibrationDlg(QWidget* parent = nullptr);

  void accept() override;

  // The values exchanged with the controls (the handlers overwrite the last two).
  double Azimuth() const { return azimuth_; }
  double Elevation() const { return elevation_; }
  int GridValue() const { return gridValue_; }
  int ModelValue() const { return modelValue_; }

 private:
  void CreateControls();
  void ConnectControls();
  void OnRealPosition();
  void OnRotate();
  void OnCalculate();
  void OnLoadSave();
  void OnShow();
  bool ExchangeAngle(QLineEdit* edit, double& value);

  CalibrationModel& model_;
  double azimuth_ = 0;
  double elevation_ = 0;
  int gridValue_ = 0;
  int modelValue_ = 0;
  QLineEdit* azimuthEdit_ = nullptr;
  QLineEdit* elevationEdit_ = nullptr;
  QComboBox* gridList_ = nullptr;
  QComboBox* modelList_ = nullptr;
  QLabel* matrix_ = nullptr;
  QLabel* realAzimuth_ = nullptr;
  QLabel* realElevation_ = nullptr;
  QLabel* initState_ = nullptr;
};
