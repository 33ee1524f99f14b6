#pragma once
// The application object: runs the main window modally and ends the process
// when it closes, whatever the window's result.

#include <QApplication>
#include <string>

class COrbivexApp : public QApplication {
 public:
  // Also shows the calibration's messages as message boxes while the
  // application lives.
  COrbivexApp(int& argc, char** argv);
  ~COrbivexApp() override;
  // Runs the main window, with the calibration dialog behind "Calibrate",
  // until it closes; the process's exit code. parameterFile as StartUp takes it.
  int InitInstance(const std::string& parameterFile);
};
