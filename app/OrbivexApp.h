#pragma once
// The application object: runs the main window modally and ends the process
// when it closes, whatever the window's result.

#include <QApplication>

class COrbivexApp : public QApplication {
 public:
  COrbivexApp(int& argc, char** argv);
  // Runs the main window until it closes; the process's exit code.
  int InitInstance();
};
