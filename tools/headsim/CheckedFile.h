#pragma once
// An output file that remembers why its writing first failed (a full disk, a
// missing folder), so that a run can name the file and the reason at its end
// instead of leaving a file cut short in silence.

#include <cstdio>
#include <memory>
#include <string>

class CheckedFile {
 public:
  // False, with the reason kept, when the file cannot be created.
  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Appends and flushes; a failure is kept, the text is lost.
  void Write(const std::string& text);
  // Closes the file; false when any writing failed (the reason in Problem()).
  bool Close();
  // "cannot write PATH: reason", or empty.
  std::string Problem() const;

 private:
  struct Closer {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, Closer> file_;
  std::string path_;
  int error_ = 0;  // errno of the first failure
};
