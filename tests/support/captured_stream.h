// A stream that takes what a command writes to it, to be read back as text.
#pragma once

#include <cstdio>
#include <string>

namespace test_support {

class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() { std::fclose(file_); }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* get() const { return file_; }
  // Everything written so far.
  std::string text() const {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    for (int c = std::fgetc(file_); c != EOF; c = std::fgetc(file_)) {
      text += static_cast<char>(c);
    }
    std::fseek(file_, 0, SEEK_END);
    return text;
  }
  // Forgets what was written.
  void clear() {
    std::fclose(file_);
    file_ = std::tmpfile();
  }

 private:
  std::FILE* file_;
};

}  // namespace test_support
