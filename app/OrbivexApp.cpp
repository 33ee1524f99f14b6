/*
 * Names the application, then blocks in the dialog's own event loop until the window closes.
 */
#include "app/OrbivexApp.h"

#include "app/AppIcon.h"
#include "app/OrbivexDlg.h"

COrbivexApp::COrbivexApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Orbivex"));
  setWindowIcon(ApplicationIcon());
}

int COrbivexApp::InitInstance() {
  COrbivexDlg dialog;
  dialog.exec();
  return 0;
}
