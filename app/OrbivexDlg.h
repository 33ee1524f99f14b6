#pragma once
// The main window: a column of operator controls at the left edge, the video
// beside it (fitted to the space, or at native size; F switches) and a status
// line under the video. The controls keep their numeric ids as object names
// ("1000" Start ... "1018" Calibrate; the video is "video", the status line
// "status"). Showing
// the window the first time starts every module; closing it (close box, Esc,
// a remote close request, SIGINT, SIGTERM, or Enter once both angle entries
// are valid) stops them.
//
// The mouse on the video and the keys Space, + and -, the arrows and F act as
// OperatorInput.h describes, wherever the focus is except in an entry or the
// grid-point list, which keep their keys.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OperatorInput.h"
#include "app/StatusLine.h"
#include "app/WindowDisplay.h"

class CloseOnSignals;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class VideoSurface;

class COrbivexDlg : public QDialog {
  Q_OBJECT

 public:
  // parameterFile as StartUp takes it: empty for <start directory>/Ini_parameters.par.
  explicit COrbivexDlg(std::string parameterFile = {}, QWidget* parent = nullptr);
  ~COrbivexDlg() override;

  // What "Calibrate" opens, modally, owned by this window; nothing until one is given.
  void SetCalibrateAction(std::function<void(QWidget& owner)> action);

  void accept() override;  // Enter
  void reject() override;  // Esc, the close box, a remote close request

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void InitDialog();
  void CreateControls();
  void ConnectControls();
  void OnRealPosition();
  void OnRotate();
  void ConnectVideo();
  // True when the key is one of the operator's video keys and has been acted on.
  bool OperatorKey(QKeyEvent* event);
  void SendNudgeRates();
  void RefreshStatus();
  // Lays the last status out for the label's width.
  void ShowStatus();
  // Closes any dialog open over the window, then the window itself.
  void CloseFromOutside();

  VideoSurface* surface_;
  WindowDisplay display_;
  QPushButton* realAzimuth_ = nullptr;
  QPushButton* realElevation_ = nullptr;
  QCheckBox* initialised_ = nullptr;
  QLineEdit* azimuthEntry_ = nullptr;
  QLineEdit* elevationEntry_ = nullptr;
  QComboBox* gridPoints_ = nullptr;
  QLabel* status_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  StatusSample lastSample_;
  std::vector<StatusPart> statusParts_;
  HeldNudgeKeys nudge_;
  QTimer* nudgeTimer_ = nullptr;
  std::unique_ptr<CloseOnSignals> signalClose_;
  std::function<void(QWidget&)> calibrateAction_;
  const std::string parameterFile_;
  bool initDone_ = false;
};
