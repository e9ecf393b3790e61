// The shell tests' session fixture: a fresh board directory, a scripted terminal, virtual
// time, and plain output captured in files.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/safety/change_history.h"
#include "file_bytes.h"
#include "shell/program.h"
#include "support/fake_clock.h"
#include "support/fake_time_source.h"
#include "support/forwarding_file_layer.h"
#include "support/scratch_dir.h"
#include "support/scripted_terminal.h"
#include "support/working_dir.h"

namespace shell {

namespace fs = std::filesystem;

// The real file layer, counting the calls and the writes and noting the names opened; with
// holdConference set every open of the conference file is refused as a node holding it would
// refuse it.
class WatchedFileLayer final : public test_support::ForwardingFileLayer {
 public:
  // posix_ is only bound here, and used from the first call on, once it is built.
  WatchedFileLayer() : ForwardingFileLayer(posix_) {}

  data::OpenOutcome open(const std::string& path, std::uint8_t mode) override {
    ++calls;
    opened.push_back(path);
    if (onOpen) {
      onOpen(path, mode);
    }
    if (holdConference && fs::path(path).filename() == "QMMCONF.DAT") {
      ++deniedOpens;
      return {data::DosResult::AccessDenied, data::kNoHandle};
    }
    const data::OpenOutcome outcome = ForwardingFileLayer::open(path, mode);
    if (outcome.result == data::DosResult::Ok && path == data::kHistoryName) {
      history_.insert(outcome.handle);
    }
    if (outcome.result == data::DosResult::Ok && !closeFaultName.empty() &&
        fs::path(path).filename() == closeFaultName) {
      faultyCloses_.push_back(outcome.handle);
    }
    return outcome;
  }
  data::OpenOutcome create(const std::string& path) override {
    ++calls;
    opened.push_back(path);
    return ForwardingFileLayer::create(path);
  }
  data::TransferOutcome readAt(data::FileHandle h, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
    ++calls;
    if (readFault != data::DosResult::Ok) {
      return {readFault, 0};
    }
    return ForwardingFileLayer::readAt(h, offset, buffer);
  }
  data::TransferOutcome writeAt(data::FileHandle h, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override {
    ++calls;
    // The board's writes: torv's history of changes is its own.
    if (!history_.contains(h)) {
      ++writes;
    }
    return ForwardingFileLayer::writeAt(h, offset, bytes);
  }
  data::SizeOutcome size(data::FileHandle h) override {
    ++calls;
    return ForwardingFileLayer::size(h);
  }
  data::IdentityOutcome identify(const std::string& path) override {
    ++calls;
    return ForwardingFileLayer::identify(path);
  }
  data::DosResult erase(const std::string& path) override {
    ++calls;
    return ForwardingFileLayer::erase(path);
  }
  data::DosResult rename(const std::string& from, const std::string& to) override {
    ++calls;
    return ForwardingFileLayer::rename(from, to);
  }
  data::DosResult makeDirectory(const std::string& path) override {
    ++calls;
    return ForwardingFileLayer::makeDirectory(path);
  }
  data::DosResult commit(data::FileHandle h) override {
    ++calls;
    return ForwardingFileLayer::commit(h);
  }
  data::DosResult commitDirectory(const std::string& path) override {
    ++calls;
    return ForwardingFileLayer::commitDirectory(path);
  }
  data::ListingOutcome listDirectory(const std::string& path) override {
    ++calls;
    return ForwardingFileLayer::listDirectory(path);
  }
  data::OpenOutcome createNew(const std::string& path) override {
    ++calls;
    opened.push_back(path);
    const data::OpenOutcome outcome = ForwardingFileLayer::createNew(path);
    if (outcome.result == data::DosResult::Ok && path == data::kHistoryName) {
      history_.insert(outcome.handle);
    }
    return outcome;
  }
  data::DosResult close(data::FileHandle h) override {
    ++calls;
    ++closes;
    history_.erase(h);
    const data::DosResult result = ForwardingFileLayer::close(h);
    const auto faulty = std::find(faultyCloses_.begin(), faultyCloses_.end(), h);
    if (faulty == faultyCloses_.end()) {
      return result;
    }
    // The file is closed all the same, as a close that reports an error leaves it.
    faultyCloses_.erase(faulty);
    return closeFault;
  }
  data::DosResult lockRegion(data::FileHandle h, data::LockCode code, std::uint32_t offset,
                             std::uint32_t length) override {
    ++calls;
    if (code == data::LockCode::Lock && lockFault != data::DosResult::Ok) {
      return lockFault;
    }
    return ForwardingFileLayer::lockRegion(h, code, offset, length);
  }

  bool holdConference = false;
  // Every read gives this when it is not Ok: a failing disk, or with AccessDenied a node that
  // keeps the record locked.
  data::DosResult readFault = data::DosResult::Ok;
  // Every record lock gives this when it is not Ok: with AccessDenied, a program outside the
  // sharing protocol that keeps the record locked.
  data::DosResult lockFault = data::DosResult::Ok;
  // Runs before each open reaches the real layer: another program acting at that moment.
  std::function<void(const std::string& path, std::uint8_t mode)> onOpen;
  // The close of a file of this name (its last part) gives closeFault.
  std::string closeFaultName;
  data::DosResult closeFault = data::DosResult::Ok;
  int deniedOpens = 0;
  int writes = 0;
  int closes = 0;
  int calls = 0;                    // of every kind
  std::vector<std::string> opened;  // the paths of the opens and creates, in order

 private:
  data::PosixFileLayer posix_;
  std::vector<data::FileHandle> faultyCloses_;
  std::set<data::FileHandle> history_;
};

// The conference file the command-line tests start from: five records whose every byte
// differs, with known values in record 3: security 50, purge age 90, Net-Mail and Pack-Backup
// off, Access-Equal 2 (on, but not 1), All-Public and User-Deletion on.
inline constexpr std::size_t kBoardRecords = 5;
inline std::vector<std::uint8_t> fiveRecordBoard() {
  std::vector<std::uint8_t> bytes(kBoardRecords * 128);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  const std::size_t r3 = 2 * 128;
  bytes[r3 + 0] = 50;  // security 50
  bytes[r3 + 1] = 0;
  bytes[r3 + 2] = 0;   // Net-Mail off
  bytes[r3 + 44] = 2;  // Access-Equal on (not 1)
  bytes[r3 + 47] = 0;  // Pack-Backup off
  bytes[r3 + 48] = 90;
  bytes[r3 + 49] = 0;
  return bytes;
}

// Standard error as a stream that notes, for each write, whether the terminal had been given
// back by then: unbuffered, so that a write is seen when it is made.
class WatchedErrorStream {
 public:
  explicit WatchedErrorStream(const test_support::ScriptedTerminal& terminal)
      : terminal_(terminal) {
    cookie_io_functions_t functions{};
    functions.write = [](void* cookie, const char* bytes, std::size_t size) -> ssize_t {
      auto* self = static_cast<WatchedErrorStream*>(cookie);
      (self->terminal_.isShutDown() ? self->afterShutdown : self->beforeShutdown)
          .append(bytes, size);
      return static_cast<ssize_t>(size);
    };
    stream_ = fopencookie(this, "w", functions);
    std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~WatchedErrorStream() { std::fclose(stream_); }
  WatchedErrorStream(const WatchedErrorStream&) = delete;
  WatchedErrorStream& operator=(const WatchedErrorStream&) = delete;

  std::FILE* stream() const { return stream_; }
  std::string beforeShutdown;
  std::string afterShutdown;

 private:
  const test_support::ScriptedTerminal& terminal_;
  std::FILE* stream_ = nullptr;
};

// Runs each test in a fresh directory of its own, as the board's home.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(out_);
    std::fclose(err_);
  }

  static void writeBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    data_test::writeBytes(name, bytes);
  }
  // QMMCONF.DAT as it is now.
  static std::vector<std::uint8_t> fileBytes() { return data_test::readBytes("QMMCONF.DAT"); }
  void writeFile(const std::string& name, std::size_t bytes) {
    std::ofstream(name, std::ios::binary) << std::string(bytes, '\x01');
  }
  static std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;)
      text += static_cast<char>(c);
    return text;
  }
  int run(data::FileLayer& layer, Mode mode, bool drawing, const std::string& tail = "") {
    Session session(terminal, clock, layer, timeSource, tail);
    const int code = runSession(session, mode, RunOutput{drawing, out_, err_});
    count = session.files.conferenceCount;
    return code;
  }

  test_support::ScriptedTerminal terminal;
  test_support::FakeTimeSource timeSource{{8, 0, 0, 0}, [this] { return terminal.nowMs(); }};
  // Virtual time from 08:00 on Friday 1 May 2026; sleeping moves it on at once.
  test_support::FakeClock clock{8 * test_support::kHour,
                                {.year = 2026, .month = 5, .day = 1, .weekday = 5}};
  data::PosixFileLayer files;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  int count = -1;

 private:
  test_support::ScratchDir dir_;
  test_support::WorkingDir cwd_{dir_.path()};
};

// The program run as main runs it, on `arguments` with "torv" in front.
inline int runProgramWith(const std::vector<std::string>& arguments, data::FileLayer& layer) {
  std::vector<std::string> words{"torv"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return runProgramOn(static_cast<int>(words.size()), argv.data(), layer);
}

}  // namespace shell
