// The history of changes from the shell: what the editor, the command line and an import put
// in it, a history that cannot be written said at the end while the change stands, and
// torv --history's lines, its count and its refusals.
#include "shell/history_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/safety/change_history.h"
#include "session_fixture.h"
#include "support/captured_stream.h"

namespace shell {
namespace {

using data::FieldBytes;
using data::HistoryEntry;
using data::RecordField;

HistoryEntry entryOf(std::vector<FieldBytes> fields) {
  HistoryEntry entry;
  entry.id = 17;
  entry.time = data::LocalTime{2027, 1, 3, 0, 10, 12, 5, 0};
  entry.user = "root";
  entry.conference = 3;
  entry.fields = std::move(fields);
  return entry;
}

TEST(HistoryLine, EachFieldIsShownAsItsValues) {
  std::vector<std::uint8_t> plain(41, 0);
  plain[0] = 4;
  plain[1] = 'M';
  plain[2] = 'a';
  plain[3] = 'i';
  plain[4] = 'n';
  std::vector<std::uint8_t> accented = plain;
  accented[0] = 5;
  accented[5] = 0x82;  // code page 437's e acute
  std::vector<std::uint8_t> behind = plain;
  behind[30] = 'x';  // behind the length: the description shows the same
  struct Case {
    std::vector<FieldBytes> fields;
    std::string what;
  };
  const Case cases[] = {
      {{{RecordField::Security, {20, 0}, {77, 0}}}, "conference 3: security 20 -> 77"},
      {{{RecordField::Security, {0xFB, 0xFF}, {0xFF, 0x7F}}}, "conference 3: security -5 -> 32767"},
      {{{RecordField::NetMail, {0}, {1}}, {RecordField::PurgeAge, {0, 0}, {0x6D, 0x01}}},
       "conference 3: netMail no -> yes, purgeAge 0 -> 365"},
      {{{RecordField::AccessEqual, {2}, {0}}}, "conference 3: accessEqual yes (byte 02) -> no"},
      {{{RecordField::Description, plain, accented}},
       "conference 3: description \"Main\" -> \"Main\xC3\xA9\""},
      {{{RecordField::Description, plain, behind}}, "conference 3: description bytes changed"},
      {{{RecordField::Rest, std::vector<std::uint8_t>(78, 0), std::vector<std::uint8_t>(78, 1)}},
       "conference 3: rest bytes changed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(historyLine(entryOf(c.fields)), "17  2027-01-03 10:12:05  root  editor  " + c.what);
  }
  HistoryEntry add = entryOf({});
  add.kind = data::HistoryKind::Add;
  add.how = data::HistoryHow::Import;
  add.sudoUser = "alice";
  add.conference = 13;
  add.record[3] = 3;
  add.record[4] = 'N';
  add.record[5] = 'e';
  add.record[6] = 'w';
  EXPECT_EQ(historyLine(add),
            "17  2027-01-03 10:12:05  root (sudo alice)  import  conference 13 added: \"New\"");
}

class HistoryFromTheShell : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    writeBytes("QMMCONF.DAT", fiveRecordBoard());
    writeFile("QMNODE.DAT", 256);
  }
  data::HistoryReading history() { return data::readHistory(files); }
  int historyCommand(const std::vector<std::string>& arguments) {
    out.clear();
    err.clear();
    return runHistoryCommand(arguments, files, out.get(), err.get());
  }
  test_support::CapturedStream out;
  test_support::CapturedStream err;
};

TEST_F(HistoryFromTheShell, TheEditorAndTheCommandLineEachSayHowTheyChangedIt) {
  ASSERT_EQ(run(files, Mode::CommandLine, false, " /a:3 /s:77 /n"), 0);
  // In the editor: conference 1, Net-Mail twice, then quit.
  terminal.keys({'n', 'n', 'q'});
  ASSERT_EQ(run(files, Mode::Interactive, true), 0);

  const data::HistoryReading reading = history();
  ASSERT_EQ(reading.result, data::DosResult::Ok);
  ASSERT_EQ(reading.entries.size(), 3U);
  EXPECT_EQ(reading.entries[0].how, data::HistoryHow::CommandLine);
  EXPECT_EQ(reading.entries[0].conference, 3);
  ASSERT_EQ(reading.entries[0].fields.size(), 2U);
  EXPECT_EQ(reading.entries[0].fields[0].field, RecordField::Security);
  EXPECT_EQ(reading.entries[0].fields[1].field, RecordField::NetMail);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(reading.entries[i].how, data::HistoryHow::Editor);
    EXPECT_EQ(reading.entries[i].conference, 1);
    EXPECT_EQ(reading.entries[i].fields[0].field, RecordField::NetMail);
  }
  EXPECT_EQ(reading.entries[1].fields[0].after, reading.entries[2].fields[0].before);

  // Newest first, as many as asked for.
  ASSERT_EQ(historyCommand({"--history", "2"}), kHistoryDone);
  const std::string shown = out.text();
  EXPECT_EQ(shown.find("3  "), 0U) << shown;
  EXPECT_NE(shown.find("\n2  "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\n1  "), std::string::npos) << shown;
  ASSERT_EQ(historyCommand({"--history"}), kHistoryDone);
  EXPECT_NE(out.text().find("1  2026-05-01 08:00:"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("command-line  conference 3: security 50 -> 77, netMail no -> yes"),
            std::string::npos)
      << out.text();
}

TEST_F(HistoryFromTheShell, AChangeWhoseEntryCannotBeWrittenStandsAndIsSaidAtTheEnd) {
  fs::create_directory("elsewhere");
  fs::create_directory_symlink("elsewhere", "torv-backups");
  ASSERT_EQ(run(files, Mode::CommandLine, false, " /a:3 /s:77"), 0);
  EXPECT_EQ(fileBytes()[2 * 128], 77);
  EXPECT_NE(contents(err_).find("torv: 1 change is not in the history: torv-backups is a "
                                "symbolic link, not a directory (DOS error 3); the change "
                                "itself was made\n"),
            std::string::npos)
      << contents(err_);
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST_F(HistoryFromTheShell, TheCommandSaysWhatItCannotShow) {
  // No history yet is no failure.
  EXPECT_EQ(historyCommand({"--history"}), kHistoryDone);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(),
            "torv: no change has been recorded yet (torv-backups/HISTORY is not "
            "there)\n");
  for (const std::vector<std::string>& misuse : {std::vector<std::string>{"--history", "0"},
                                                 {"--history", "-1"},
                                                 {"--history", "x"},
                                                 {"--history", "2", "3"}}) {
    EXPECT_EQ(historyCommand(misuse), kHistoryFailed);
    EXPECT_EQ(out.text(), "");
    EXPECT_NE(err.text().find("see torv --help"), std::string::npos) << err.text();
  }
  ASSERT_EQ(run(files, Mode::CommandLine, false, " /a:3 /s:77"), 0);
  { std::ofstream(data::kHistoryName, std::ios::app) << "a line no torv wrote\n"; }
  EXPECT_EQ(historyCommand({"--history", "99999999999999999999999"}), kHistoryDone);
  EXPECT_EQ(out.text().find("1  "), 0U);
  EXPECT_EQ(err.text(), "torv: torv-backups/HISTORY: 1 damaged line passed over\n");
}

}  // namespace
}  // namespace shell
