// Helpers shared by the fuzz targets: a check that stops the run with a message, a reader that
// takes small numbers and byte runs off the front of an input, and a current directory kept for
// one input. Their scratch directory is the tests' (support/scratch_dir.h), made once per
// process under $TMPDIR, which the run script points into the build tree.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

// A broken promise is a crash for libFuzzer: abort() makes it keep the input as a crash file.
[[noreturn]] inline void fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(condition)                       \
  do {                                              \
    if (!(condition)) {                             \
      ::fuzz::fail(__FILE__, __LINE__, #condition); \
    }                                               \
  } while (false)

// Takes values off the front of the input, so that a seed file reads from left to right as the
// target's comment describes it. Past the end every value is 0 and every run empty.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t word() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | byte() << 8);
  }
  // Up to n bytes.
  std::string_view bytes(std::size_t n) {
    const std::size_t taken = n < size_ - at_ ? n : size_ - at_;
    const std::string_view run(reinterpret_cast<const char*>(data_ + at_), taken);
    at_ += taken;
    return run;
  }
  // The bytes up to the next `stop` byte, which is taken too; all the rest when there is none.
  std::string_view until(std::uint8_t stop) {
    std::size_t end = at_;
    while (end < size_ && data_[end] != stop) {
      ++end;
    }
    const std::string_view run(reinterpret_cast<const char*>(data_ + at_), end - at_);
    at_ = end < size_ ? end + 1 : end;
    return run;
  }
  std::string_view rest() { return bytes(size_ - at_); }
  bool empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Runs one input from a chosen current directory and goes back afterwards, so that libFuzzer's
// own relative paths (corpus, crash files, inputs named on the command line) keep working.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    if (::chdir(dir.c_str()) != 0) {
      fail(__FILE__, __LINE__, "chdir into the scratch directory");
    }
  }
  // Staying in the scratch directory would send libFuzzer's own files there.
  ~InDirectory() {
    if (::chdir(previous_.c_str()) != 0) {
      fail(__FILE__, __LINE__, "chdir back out of the scratch directory");
    }
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace fuzz
