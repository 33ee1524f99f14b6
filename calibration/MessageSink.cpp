#include "calibration/MessageSink.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace {

std::mutex sinkLock;  // the control thread and the GUI thread may both show texts
MessageSink currentSink;

}  // namespace

void SetMessageSink(MessageSink sink) {
  std::lock_guard lock(sinkLock);
  currentSink = std::move(sink);
}

void ShowMessage(const std::string& text) {
  MessageSink sink;
  {
    std::lock_guard lock(sinkLock);
    sink = currentSink;
  }
  if (sink) {
    sink(text);
  } else {
    std::cerr << text << std::endl;
  }
}
