#include "app/OrbivexApp.h"

#include "app/AppIcon.h"
#include "app/OrbivexDlg.h"
#include "calibration/CalibrationDlg.h"
#include "calibration/MessageBoxSink.h"
#include "head/ControlThread.h"

COrbivexApp::COrbivexApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Orbivex"));
  setWindowIcon(ApplicationIcon());
  // The measurement writer's boxes come from the control thread, which gives
  // up waiting for them when it is asked to stop.
  SetMessageSink(MessageBoxSink(&ControlThreadStopRequested));
}

COrbivexApp::~COrbivexApp() { SetMessageSink(nullptr); }

int COrbivexApp::InitInstance(const std::string& parameterFile) {
  COrbivexDlg dialog(parameterFile);
  dialog.SetCalibrateAction([](QWidget& owner) {
    CalibrationDlg calibration(&owner);
    calibration.exec();
  });
  dialog.exec();
  return 0;
}
