#pragma once
// The calibration's message boxes without a GUI: the texts go to one
// registrable sink. The dialogs install a sink that shows each text as a box
// on the GUI thread (and makes a worker wait for it); until then, and in the
// command-line tool, the texts go to standard error.

#include <functional>
#include <string>

using MessageSink = std::function<void(const std::string& text)>;

// An empty sink restores the standard-error default. Callable from any thread.
void SetMessageSink(MessageSink sink);

// Shows one fixed text with an OK button; returns when the sink returns.
void ShowMessage(const std::string& text);
