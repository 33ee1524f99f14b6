/*
 * Writes text to a file and keeps the errno of the first failure, which later ones do not replace.
 */
#include "tools/headsim/CheckedFile.h"

#include <cerrno>
#include <cstring>

bool CheckedFile::Open(const std::string& path) {
  path_ = path;
  file_.reset(std::fopen(path.c_str(), "w"));
  if (!file_) error_ = errno;
  return file_ != nullptr;
}

void CheckedFile::Write(const std::string& text) {
  if (!file_) return;
  if ((std::fputs(text.c_str(), file_.get()) < 0 || std::fflush(file_.get()) != 0) && error_ == 0) error_ = errno;
}

bool CheckedFile::Close() {
  // release() gives up ownership first, so the deleter cannot close the file a second time.
  if (file_ && std::fclose(file_.release()) != 0 && error_ == 0) error_ = errno;
  return error_ == 0;
}

std::string CheckedFile::Problem() const {
  return error_ == 0 ? "" : "cannot write " + path_ + ": " + std::strerror(error_);
}
