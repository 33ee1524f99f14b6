#pragma once
// The main window: a column of operator controls at the left edge and the
// video surface beside it. The controls keep their numeric ids as object
// names ("1000" Start ... "1018" Calibrate). Showing the window the first time
// starts every module; closing it (close box, Esc, a remote close request, or
// Enter once both angle entries are valid) stops them.

#include <QDialog>
#include <functional>

#include "app/WindowDisplay.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class VideoSurface;

// What "Calibrate" opens, modally, owned by the main window; nothing until
// the calibration dialog registers itself.
void RegisterCalibrateAction(std::function<void(QWidget& owner)> action);

class COrbivexDlg : public QDialog {
  Q_OBJECT

 public:
  explicit COrbivexDlg(QWidget* parent = nullptr);
  ~COrbivexDlg() override;

  void accept() override;  // Enter
  void reject() override;  // Esc, the close box, a remote close request

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void InitDialog();
  void CreateControls();
  void ConnectControls();
  void OnRealPosition();
  void OnRotate();

  VideoSurface* surface_;
  WindowDisplay display_;
  QPushButton* realAzimuth_ = nullptr;
  QPushButton* realElevation_ = nullptr;
  QCheckBox* initialised_ = nullptr;
  QLineEdit* azimuthEntry_ = nullptr;
  QLineEdit* elevationEntry_ = nullptr;
  QComboBox* gridPoints_ = nullptr;
  bool initDone_ = false;
};
