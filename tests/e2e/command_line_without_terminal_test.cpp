// Command-line mode with standard output not a terminal: torv edits the
// record from its switches and ends with exit code 0 without drawing anything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/programs.h"
#include "tests/e2e/scratch_dir.h"

namespace e2e {
namespace {

struct HeadlessRun {
  ExitStatus status;
  std::string standardOutput;
  std::string terminalOutput;
  std::string standardError;
};

HeadlessRun runHeadless(const fixtures::DemoBoard& board, std::vector<std::string> arguments) {
  Launch launch = torvOn(board, std::move(arguments));
  launch.standardOutput = Stream::Pipe;
  launch.standardError = Stream::Pipe;
  PtySession torv(launch);
  const auto status = torv.waitExit();
  EXPECT_TRUE(status) << "torv did not end";
  return HeadlessRun{status.value_or(ExitStatus::killedBy(0)), torv.standardOutput(),
                     torv.terminalOutput(), torv.standardError()};
}

TEST(CommandLineWithoutTerminal, RewritesTheRecordAndDrawsNothing) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const HeadlessRun run = runHeadless(board, {"/a:1"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  EXPECT_EQ(run.standardOutput.find('\x1b'), std::string::npos) << run.standardOutput;
  EXPECT_EQ(run.terminalOutput.find('\x1b'), std::string::npos) << run.terminalOutput;
  EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
}

// The demo file with one byte of conference n (1-based) at a record offset changed.
std::string withByte(std::string bytes, int conference, std::size_t offset, char value) {
  bytes.replace(static_cast<std::size_t>(conference - 1) * 128 + offset, 1, 1, value);
  return bytes;
}

TEST(CommandLineWithoutTerminal, FlipsAndSetsByteForByte) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string original = fixtures::demoConferenceFileBytes(12);
  const std::uint8_t netMail = static_cast<std::uint8_t>(original[2 * 128 + 2]);

  HeadlessRun run = runHeadless(board, {"/a:3", "/n"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.terminalOutput.find('\x1b'), std::string::npos) << run.terminalOutput;
  EXPECT_EQ(readFile(board.conferenceFile), withByte(original, 3, 2, netMail == 0 ? 1 : 0));

  run = runHeadless(board, {"/a:3", "/n"});  // the same command flips it back
  EXPECT_EQ(readFile(board.conferenceFile), original);

  run = runHeadless(board, {"-A:3", "/s=20", "/o:1"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  std::string expected = withByte(withByte(original, 3, 0, 20), 3, 1, 0);
  expected = withByte(withByte(expected, 3, 48, 1), 3, 49, 0);
  EXPECT_EQ(readFile(board.conferenceFile), expected);
}

TEST(CommandLineWithoutTerminal, TakesSwitchesFromAResponseFile) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string original = fixtures::demoConferenceFileBytes(12);
  std::ofstream(board.home / "EDIT.LST", std::ios::binary) << "/a:2\r\n/p\r\n";
  const HeadlessRun run = runHeadless(board, {"/cmdline=EDIT.LST"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(0));
  const auto allPublic = static_cast<std::uint8_t>(original[128 + 45]);
  EXPECT_EQ(readFile(board.conferenceFile), withByte(original, 2, 45, allPublic == 0 ? 1 : 0));
}

TEST(CommandLineWithoutTerminal, WithoutAConferenceNumberSaysSoOnStandardError) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string message = "You must specify a Conference Number on the command line!\n";
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"/s:50"}, message},
      {{"/a", "3", "/n"}, message},
      // A number that is no conference is told which there are, as torv --list 13 tells it.
      {{"/a:13", "/n"},
       message + "torv: no conference 13; QMMCONF.DAT holds conferences 1 to 12\n"},
      {{"/a:0"}, message + "torv: no conference 0; QMMCONF.DAT holds conferences 1 to 12\n"},
      {{"/cmdline=MISSING.LST"}, message},
  };
  for (const auto& [arguments, err] : cases) {
    const HeadlessRun run = runHeadless(board, arguments);
    EXPECT_EQ(run.status, ExitStatus::exitedWith(1)) << arguments[0];
    EXPECT_EQ(run.standardError, err) << arguments[0];
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
  }
}

TEST(CommandLineWithoutTerminal, RefusesACommandLineLongerThanTheCommandText) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const HeadlessRun run = runHeadless(board, {"/a:3", "/n", std::string(300, 'x')});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
  EXPECT_NE(run.standardError.find("/cmdline"), std::string::npos) << run.standardError;
  EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
}

// A command text naming two conferences would put every switch on the first of them; it is
// refused before the board is read, whether the numbers come from the command line or from
// the response file.
TEST(CommandLineWithoutTerminal, RefusesMoreThanOneConferenceNumber) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  std::ofstream(board.home / "TWO.LST", std::ios::binary) << "/a:2 /p\r\n/a:4 /n\r\n";
  const TreeSnapshot before = snapshotTree(dir.path());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/cmdline=TWO.LST"}, {"/a:2", "/p", "-A=4", "/n"}}) {
    const HeadlessRun run = runHeadless(board, arguments);
    EXPECT_EQ(run.status, ExitStatus::exitedWith(1)) << arguments[0];
    EXPECT_EQ(run.standardError,
              "torv: the command text names more than one conference (/a:N); edit one conference "
              "a run; nothing was changed\n");
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.terminalOutput.find('\x1b'), std::string::npos) << run.terminalOutput;
    EXPECT_TRUE(treeUnchanged(before, dir.path(), TreeCompare::ContentsAndTimes));
  }
}

// A response file named as a DOS path is found as the board's other DOS paths are, through
// TORV_DRIVE_C, in any letter case; a Linux path (quoted, as a slash ends a value) still works.
TEST(CommandLineWithoutTerminal, FindsTheResponseFileUnderADosOrALinuxPath) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  const std::string original = fixtures::demoConferenceFileBytes(12);
  std::filesystem::create_directories(board.home / "lists");
  std::ofstream(board.home / "lists" / "flags.lst", std::ios::binary) << "/a:2\r\n/p\r\n";
  const auto allPublic = static_cast<std::uint8_t>(original[128 + 45]);
  const std::string flipped = withByte(original, 2, 45, allPublic == 0 ? 1 : 0);
  for (const std::string& name :
       {std::string("LISTS\\FLAGS.LST"), std::string("C:\\QUILLMAR\\LISTS\\FLAGS.LST"),
        std::string("C:LISTS\\FLAGS.LST"), std::string("'LISTS/flags.lst'"),
        "'" + (board.home / "lists" / "flags.lst").string() + "'"}) {
    std::ofstream(board.conferenceFile, std::ios::binary) << original;
    const HeadlessRun run = runHeadless(board, {"/cmdline=" + name});
    EXPECT_EQ(run.status, ExitStatus::exitedWith(0)) << name << "\n" << run.standardError;
    EXPECT_EQ(readFile(board.conferenceFile), flipped) << name;
  }
  // On a drive that is not set the name leads nowhere: the file is passed over as a missing
  // one is, and without its /a the run ends with fatal error 9.
  std::ofstream(board.conferenceFile, std::ios::binary) << original;
  const HeadlessRun run = runHeadless(board, {"/cmdline=D:\\QUILLMAR\\LISTS\\FLAGS.LST"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(1));
  EXPECT_EQ(run.standardError, "You must specify a Conference Number on the command line!\n");
  EXPECT_EQ(readFile(board.conferenceFile), original);
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// A read-only QMMCONF.DAT (no write permission bit, which torv keeps to, root included) is
// said at once with exit code 77, not after ten seconds of tries with a run-time error that a
// script would read as a node holding the file; the file stays as it was.
TEST(CommandLineWithoutTerminal, AReadOnlyConferenceFileIsRefusedAtOnceWith77) {
  ScratchDir dir;
  const fixtures::DemoBoard board = fixtures::makeDemoBoard(dir.path());
  std::filesystem::permissions(board.conferenceFile, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
  const HeadlessRun run = runHeadless(board, {"/a:3", "/n"});
  EXPECT_EQ(run.status, ExitStatus::exitedWith(77));
  EXPECT_EQ(run.standardError, "torv: QMMCONF.DAT is read-only; nothing was changed\n");
  EXPECT_EQ(readFile(board.conferenceFile), fixtures::demoConferenceFileBytes(12));
}

}  // namespace
}  // namespace e2e
