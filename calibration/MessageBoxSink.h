#pragma once
// The calibration's messages as message boxes with an OK button, titled with
// the application's name. On the GUI thread a box is shown at once. From any
// other thread (the control thread's measurement writer) the box is queued to
// the GUI thread and the caller waits until it is dismissed, or until
// giveUp() turns true (looked at every 50 ms), so that a shutdown that waits
// for that thread never waits on the GUI; a box given up before it opened is
// not shown. Needs a QApplication for as long as it is installed.

#include <functional>

#include "calibration/MessageSink.h"

MessageSink MessageBoxSink(std::function<bool()> giveUp);
