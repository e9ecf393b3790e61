// The real program's --export to what a FILE can be: a link to standard output that is a pipe,
// a FIFO, a process substitution, and a regular file beside a link planted where its temporary
// goes. Pipes are written as they are and stay pipes; the planted link is never written through.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A shell script run in the board's home, with the torv of this build as $0.
PipedRun runScript(const fixtures::DemoBoard& board, const std::string& shell,
                   const std::string& script) {
  return runPiped(scriptOn(board, shell, script));
}

bool isExport(const std::string& text) {
  return text.rfind("{\n  \"format\": \"torv-conferences\"", 0) == 0;
}

TEST(ExportDestinations, PipesAreWrittenAsTheyAreAndStayPipes) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), {});
  // /dev/stdout is such a link; one of the test's own stands for it, so that the link it
  // checks is never the system's.
  const fs::path stdoutLink = dir.path() / "stdout";
  fs::create_symlink("/proc/self/fd/1", stdoutLink);
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const PipedRun toLink = runScript(board, "/bin/sh", "\"$0\" --export " + stdoutLink.string());
  EXPECT_EQ(toLink.status, ExitStatus::exitedWith(0)) << toLink.err;
  EXPECT_TRUE(isExport(toLink.out)) << toLink.out;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(stdoutLink)));

  const PipedRun toFifo = runScript(
      board, "/bin/sh", "cat " + fifo.string() + " & \"$0\" --export " + fifo.string() + "; wait");
  EXPECT_EQ(toFifo.status, ExitStatus::exitedWith(0)) << toFifo.err;
  EXPECT_TRUE(isExport(toFifo.out)) << toFifo.out;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));

  const PipedRun toSubstitution =
      runScript(board, "/bin/bash", "\"$0\" --export --csv >(cat); wait");
  EXPECT_EQ(toSubstitution.status, ExitStatus::exitedWith(0)) << toSubstitution.err;
  EXPECT_EQ(toSubstitution.out.rfind("number,description,", 0), 0u) << toSubstitution.out;

  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".torv-partial"), std::string::npos)
        << entry.path();
  }
}

TEST(ExportDestinations, ALinkPlantedAtTheTemporaryIsNeverWrittenThrough) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), {});
  const fs::path file = dir.path() / "areas.json";
  const fs::path victim = dir.path() / "victim";
  std::ofstream(victim) << "precious";
  fs::create_symlink(victim, file.string() + ".torv-partial");

  const PipedRun run = runScript(board, "/bin/sh", "\"$0\" --export " + file.string());
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0)) << run.err;
  EXPECT_TRUE(isExport(readFile(file)));
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file.string() + ".torv-partial")));
}

TEST(ExportDestinations, TheLiveConferenceFileIsNeverReplaced) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path(), {});
  const std::string before = readFile(board.conferenceFile);
  const PipedRun run = runScript(board, "/bin/sh", "\"$0\" --export QMMCONF.DAT");
  EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
  EXPECT_EQ(run.err,
            "torv: QMMCONF.DAT leads to QMMCONF.DAT, one of the board's own files; nothing was "
            "written\n");
  EXPECT_EQ(readFile(board.conferenceFile), before);
}

}  // namespace
}  // namespace e2e
