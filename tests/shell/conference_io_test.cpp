// --export and --import on a demo board in a scratch directory: the round trips give the
// conference file back byte for byte, an input with faults or fewer conferences changes
// nothing, the changes are written field by field and said, and added conferences are added
// as A adds them. Then what each kind of FILE gets from an export (a pipe is written, a regular
// file replaced whole keeping its owner and mode, a link planted at the temporary passed over,
// the board's own files refused), what each kind of input gives an import, the limits that keep
// a hostile input small, and text from the input shown escaped.
#include "shell/conference_io.h"
#include "shell/board_limits.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "data/safety/structure_hold.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "interrupted_change_cases.h"
#include "shell/export_output.h"
#include "shell/import_input.h"
#include "shell/recover_command.h"
#include "support/captured_stream.h"
#include "support/fake_clock.h"
#include "support/file_text.h"
#include "support/forwarding_file_layer.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"
#include "tools/demo_board.h"

namespace shell {
namespace {

using test_support::readText;
using test_support::writeText;

namespace fs = std::filesystem;
using data_test::FaultyFileLayer;
using Op = FaultyFileLayer::Op;
using test_support::CapturedStream;

// The JSON text with the first conference's security level written as `value`.
std::string withFirstSecurity(std::string json, const std::string& value) {
  const std::size_t start = json.find("\"security\": ") + 12;
  const std::size_t end = json.find_first_of(",\n}", start);
  return json.replace(start, end - start, value);
}

class ConferenceIo : public testing::Test {
 protected:
  void layOut(const fixtures::DemoBoardOptions& options = {}) {
    board = fixtures::makeDemoBoard(dir.path(), options);
    home.emplace(board.home.string());
  }
  // A new board in place of the one a case before left.
  void layOutAfresh(const fixtures::DemoBoardOptions& options = {}) {
    home.reset();
    fs::remove_all(dir.path() / "QUILLMAR");
    layOut(options);
  }
  // A new board's export, as JSON, with the first conference's security changed to 77: an
  // import of it has one change to make.
  fs::path exportWithOneChange() {
    layOut();
    const fs::path text = dir.path() / "conferences.json";
    EXPECT_EQ(exportTo({text.string()}), kTextDone) << err.text();
    writeText(text, withFirstSecurity(readText(text), "77"));
    return text;
  }
  // The board exported as JSON or as CSV into `text`.
  int exportAs(bool csv, const fs::path& text) {
    return exportTo(csv ? std::vector<std::string>{"--csv", text.string()}
                        : std::vector<std::string>{text.string()});
  }
  int exportTo(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{kExportWord};
    arguments.insert(arguments.end(), words.begin(), words.end());
    out.clear();
    err.clear();
    return runExportCommand(arguments, layer, clock, environment, out.get(), err.get());
  }
  int importFrom(const std::vector<std::string>& words) {
    std::vector<std::string> arguments{kImportWord};
    arguments.insert(arguments.end(), words.begin(), words.end());
    out.clear();
    err.clear();
    layer.calls.clear();
    return runImportCommand(arguments, layer, clock, environment, out.get(), err.get());
  }
  std::string conferences() const { return readText(board.conferenceFile); }
  int writes() const { return layer.count(Op::Write); }

  test_support::ScratchDir dir;
  fixtures::DemoBoard board;
  std::optional<test_support::WorkingDir> home;
  data::PosixFileLayer posix;
  test_support::FakeClock clock;
  FaultyFileLayer layer{posix, &clock};
  data::EnvironmentLookup environment = [this](const std::string& name) {
    return name == "TORV_DRIVE_C" ? std::optional(board.driveRoot.string()) : std::nullopt;
  };
  CapturedStream out;
  CapturedStream err;
};

// Records with every kind of byte the fields do not show: flag bytes 2 and 255, a length byte
// above 40, bytes behind a description, bytes 50-127.
std::string oddRecords() {
  std::string bytes;
  for (int n = 0; n < 5; ++n) {
    std::string record(128, '\0');
    record[0] = static_cast<char>(10 * n);
    record[3] = 5;
    record.replace(4, 5, "Area" + std::to_string(n));
    bytes += record;
  }
  bytes[128 + 2] = 2;         // Net-Mail 2
  bytes[256 + 47] = '\xFF';   // Pack-Backup 255
  bytes[384 + 3] = 60;        // a length byte above 40
  bytes[512 + 20] = 'x';      // a byte behind the description
  bytes[512 + 100] = '\x7F';  // a byte of 50-127
  return bytes;
}

struct RoundTrip {
  const char* name;
  bool csv;
  bool odd;
  int count;  // when not odd: the demo board's conferences
};

class ConferenceIoRoundTrip : public ConferenceIo, public testing::WithParamInterface<RoundTrip> {};

TEST_P(ConferenceIoRoundTrip, GivesTheFileBackByteForByteAndWritesNothingWhenNothingDiffers) {
  const RoundTrip& c = GetParam();
  fixtures::DemoBoardOptions options;
  options.conferences = c.count;
  if (c.odd) {
    options.conferenceFileBytes = oddRecords();
  }
  layOut(options);
  const std::string before = conferences();
  const fs::path text = dir.path() / "conferences.txt";
  std::vector<std::string> words = {text.string()};
  if (c.csv) {
    words.insert(words.begin(), "--csv");
  }
  ASSERT_EQ(exportTo(words), kTextDone) << err.text();

  // The same board: nothing to write, and a dry run has nothing to show.
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "import");
    std::vector<std::string> importWords = {text.string()};
    if (dryRun) {
      importWords.emplace_back("--dry-run");
    }
    ASSERT_EQ(importFrom(importWords), kTextDone) << err.text();
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "torv: no conference differs from the board; nothing was changed\n");
    EXPECT_EQ(conferences(), before);
  }

  // A board changed since: the import gives it back as it was, byte for byte.
  std::string changed = before;
  if (!changed.empty()) {
    changed[0] = static_cast<char>(changed[0] + 1);
    changed[2] = changed[2] == 0 ? 1 : 0;
    changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 0x5A);
    writeText(board.conferenceFile, changed);
    ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
    EXPECT_EQ(conferences(), before);
    EXPECT_NE(err.text(), "");
  }

  // And the export of what it gave is the same text.
  const fs::path again = dir.path() / "again.txt";
  std::vector<std::string> againWords = {again.string()};
  if (c.csv) {
    againWords.insert(againWords.begin(), "--csv");
  }
  ASSERT_EQ(exportTo(againWords), kTextDone) << err.text();
  EXPECT_EQ(readText(again), readText(text));
}

INSTANTIATE_TEST_SUITE_P(Boards, ConferenceIoRoundTrip,
                         testing::Values(RoundTrip{"DemoBoardJson", false, false, 12},
                                         RoundTrip{"DemoBoardCsv", true, false, 12},
                                         RoundTrip{"OddBytesJson", false, true, 0},
                                         RoundTrip{"OddBytesCsv", true, true, 0},
                                         RoundTrip{"NoConferencesJson", false, false, 0},
                                         RoundTrip{"OneConferenceCsv", true, false, 1},
                                         RoundTrip{"FullBoardJson", false, false, 256}),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ConferenceIo, AChangedFieldIsWrittenAloneAndSaidAndADryRunWritesNothing) {
  layOut();
  const fs::path text = dir.path() / "conferences.csv";
  ASSERT_EQ(exportTo({"--csv", text.string()}), kTextDone);
  std::string csv = readText(text);
  // Conference 1's security, the third column of its row.
  const std::size_t row = csv.find("\n1,") + 1;
  const std::size_t first = csv.find(',', row) + 1;
  const std::size_t security = csv.find(',', first) + 1;  // assumes a description without commas
  const std::size_t end = csv.find(',', security);
  const std::string old = csv.substr(security, end - security);
  csv.replace(security, end - security, "77");
  writeText(text, csv);
  const std::string before = conferences();

  ASSERT_EQ(importFrom({text.string(), "--dry-run"}), kTextDone) << err.text();
  EXPECT_EQ(out.text(), "conference 1: security " + old + " -> 77\n");
  EXPECT_EQ(conferences(), before);
  EXPECT_EQ(writes(), 0);

  ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(err.text(), "torv: conference 1: security " + old + " -> 77\n");
  std::string expected = before;
  expected[0] = 77;
  expected[1] = 0;
  EXPECT_EQ(conferences(), expected);
  EXPECT_EQ(writes(), 1);
}

// The record at `index` of the conference file's bytes, and the bytes with it replaced.
data::ConferenceRecord recordOf(const std::string& file, std::size_t index) {
  data::RecordBytes bytes{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(index * data::kRecordSize),
              data::kRecordSize, bytes.begin());
  return data::ConferenceRecord::decode(bytes);
}
std::string withRecord(std::string file, std::size_t index, const data::ConferenceRecord& r) {
  const data::RecordBytes bytes = r.encode();
  file.replace(index * data::kRecordSize, data::kRecordSize,
               std::string(bytes.begin(), bytes.end()));
  return file;
}

// The text with the first `from` after `after` replaced by `to`.
std::string replaced(std::string text, const std::string& after, const std::string& from,
                     const std::string& to) {
  const std::size_t at = text.find(from, text.find(after));
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Demo conference 2 was given a shorter description once, under DOS: the old one is still
// behind its length. Edited in the text, the description is written as M writes it, with
// those bytes left as they are, in JSON and in CSV alike.
TEST_F(ConferenceIo, ADescriptionChangedInTheTextIsWrittenAsTheEditorWritesIt) {
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "JSON");
    layOutAfresh();
    const std::string before = conferences();
    const fs::path text = dir.path() / "conferences.txt";
    ASSERT_EQ(exportAs(csv, text), kTextDone);
    writeText(text, csv ? replaced(readText(text), "\n2,", "2,Sysop's Corner,", "2,Sysop's Den,")
                        : replaced(readText(text), "\"number\": 2,", "\"Sysop's Corner\"",
                                   "\"Sysop's Den\""));
    const std::string line = "conference 2: description \"Sysop's Corner\" -> \"Sysop's Den\"\n";

    ASSERT_EQ(importFrom({text.string(), "--dry-run"}), kTextDone) << err.text();
    EXPECT_EQ(out.text(), line);
    EXPECT_EQ(conferences(), before);

    ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
    EXPECT_EQ(err.text(), "torv: " + line);
    data::ConferenceRecord typed = recordOf(before, 1);
    typed.setDescription("Sysop's Den");
    EXPECT_EQ(conferences(), withRecord(before, 1, typed));
    EXPECT_EQ(writes(), 1);
  }
}

// Demo conference 7 has Net-Mail as a byte of 255, which other tools wrote. Set off in the
// text, it is 0, though the text still says 255 for its byte; set on again, it is 1.
TEST_F(ConferenceIo, AFlagSetInTheTextIsZeroOrOneWhateverByteItHad) {
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "JSON");
    layOutAfresh();
    const std::string before = conferences();
    const fs::path text = dir.path() / "conferences.txt";
    ASSERT_EQ(exportAs(csv, text), kTextDone);
    const std::string exported = readText(text);
    // Row 7 is "7,Pascal & Assembly Programming,20,45,1,...": its Net-Mail is the first 1.
    writeText(text, csv ? replaced(exported, "\n7,", ",45,1,", ",45,0,")
                        : replaced(exported, "\"number\": 7,", "\"netMail\": true",
                                   "\"netMail\": false"));
    ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
    EXPECT_EQ(err.text(), "torv: conference 7: Net-Mail byte 255 -> No\n");
    data::ConferenceRecord off = recordOf(before, 6);
    off.netMail = 0;
    EXPECT_EQ(conferences(), withRecord(before, 6, off));

    // The old export, with its byte of 255 and Net-Mail on: the byte comes back.
    writeText(text, exported);
    ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
    EXPECT_EQ(err.text(), "torv: conference 7: Net-Mail No -> byte 255\n");
    EXPECT_EQ(conferences(), before);
  }
}

// Bytes behind a description that a change sets must fit it; they are faults otherwise, shown
// where they are in the text.
TEST_F(ConferenceIo, BytesBehindAChangedDescriptionThatDoNotFitAreAFaultInTheirPlace) {
  layOut();
  const std::string before = conferences();
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "JSON");
    const fs::path text = dir.path() / (csv ? "conferences.csv" : "conferences.json");
    ASSERT_EQ(exportAs(csv, text), kTextDone);
    std::string input = readText(text);
    // Conference 2's bytes behind, 26 of them, made two shorter; its description made shorter.
    const std::string behind = "202D20507269766174652044697363757373696F6E7300000000";
    input = replaced(input, csv ? "\n2," : "\"number\": 2,", behind,
                     behind.substr(0, behind.size() - 4));
    input = csv ? replaced(input, "\n2,", "2,Sysop's Corner,", "2,Sysop's Den,")
                : replaced(input, "\"number\": 2,", "\"Sysop's Corner\"", "\"Sysop's Den\"");
    writeText(text, input);
    std::string place = "3";
    std::string field = "extra: B";
    if (!csv) {
      const std::size_t at = input.find("\"behindDescription\"", input.find("\"number\": 2,"));
      const std::size_t lineStart = input.rfind('\n', at) + 1;
      place = std::to_string(std::count(input.begin(), input.begin() + at, '\n') + 1) + ":" +
              std::to_string(at - lineStart + 1);
      field = "conferences[1].behindDescription";
    }
    EXPECT_EQ(importFrom({text.string()}), kTextRefused);
    EXPECT_EQ(err.text(), "torv: " + text.string() + ":" + place + ": " + field +
                              ": has 24 bytes; behind a description of 11 characters there are "
                              "29\ntorv: 1 fault in " +
                              text.string() + "; nothing was changed\n");
    EXPECT_EQ(conferences(), before);
  }
}

// A program that writes to a conference record as the import's change is about to be made:
// just before the import opens QMMCONF.DAT to write, `bytes` go to `offset`.
class WriterMeanwhile final : public test_support::ForwardingFileLayer {
 public:
  WriterMeanwhile(data::FileLayer& inner, fs::path file, std::uint64_t offset, std::string bytes)
      : ForwardingFileLayer(inner),
        file_(std::move(file)),
        offset_(offset),
        bytes_(std::move(bytes)) {}
  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override {
    if (!written && openMode == data::openModeFor(data::ShareMode::ReadWriteDenyAll)) {
      std::string content = readText(file_);
      content.replace(offset_, bytes_.size(), bytes_);
      writeText(file_, content);
      written = true;
    }
    return ForwardingFileLayer::open(path, openMode);
  }
  bool written = false;

 private:
  fs::path file_;
  std::uint64_t offset_;
  std::string bytes_;
};

// The bytes behind the new description are not the import's to write: what another program
// put there after the board was read is kept, as it is when M changes the description.
TEST_F(ConferenceIo, BytesBehindAChangedDescriptionWrittenMeanwhileAreKept) {
  layOut();
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  writeText(text,
            replaced(readText(text), "\"number\": 2,", "\"Sysop's Corner\"", "\"Sysop's Den\""));
  const std::string before = conferences();
  // Offsets 30 to 33 of conference 2's description field, behind the new description.
  WriterMeanwhile writer(posix, board.conferenceFile, data::kRecordSize + 4 + 30, "NODE");
  ASSERT_EQ(runImportCommand({kImportWord, text.string()}, writer, clock, environment, out.get(),
                             err.get()),
            kTextDone)
      << err.text();
  ASSERT_TRUE(writer.written);
  data::ConferenceRecord expected = recordOf(before, 1);
  std::copy_n("NODE", 4, expected.descriptionChars.begin() + 30);
  expected.setDescription("Sysop's Den");
  EXPECT_EQ(recordOf(conferences(), 1), expected);
}

TEST_F(ConferenceIo, AnInputWithFaultsOrFewerConferencesChangesNothing) {
  layOut();
  const std::string before = conferences();
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  const std::string json = readText(text);

  struct Case {
    const char* name;
    std::string input;
    const char* says;
  };
  const std::size_t last = json.rfind("{");
  const Case cases[] = {
      {"not JSON or CSV at all", "{ nonsense", "conferences.json:1"},
      {"a security out of range", withFirstSecurity(json, "99999"), "security"},
      // The last conference's object taken out: eleven conferences for a board of twelve.
      {"fewer conferences", json.substr(0, json.rfind(",", last)) + "\n  ]\n}\n",
       "removed only with D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(text, c.input);
    EXPECT_EQ(importFrom({text.string()}), kTextRefused) << err.text();
    EXPECT_NE(err.text().find(c.says), std::string::npos) << err.text();
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(conferences(), before);
  }
}

TEST_F(ConferenceIo, ConferencesBeyondTheBoardsCountAreAddedWhileNobodyIsOn) {
  fixtures::DemoBoardOptions big;
  big.conferences = 13;
  layOut(big);
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  const std::string thirteen = conferences();

  for (const bool callerOn : {true, false}) {
    SCOPED_TRACE(callerOn ? "a caller on" : "nobody on");
    fixtures::DemoBoardOptions small;
    small.conferences = 12;
    if (callerOn) {
      small.callersOn = {1};
    }
    layOutAfresh(small);
    const std::string twelve = conferences();
    if (callerOn) {
      // A dry run says what the import would do now: it is refused the same way.
      EXPECT_EQ(importFrom({text.string(), "--dry-run"}), kTextRefused);
      EXPECT_EQ(out.text(), "");
      EXPECT_EQ(importFrom({text.string()}), kTextRefused);
      EXPECT_EQ(conferences(), twelve);
      EXPECT_NE(err.text().find("a caller is on"), std::string::npos) << err.text();
    } else {
      EXPECT_EQ(importFrom({text.string()}), kTextDone) << err.text();
      EXPECT_EQ(conferences(), thirteen);
      EXPECT_NE(err.text().find("conference 13: added"), std::string::npos) << err.text();
    }
  }
}

// A write that fails part-way through an import stops it there and says how far it got: the
// conferences before it are written, it and the rest are as they were, no add is made after it.
TEST_F(ConferenceIo, AWriteThatFailsStopsTheImportThereAndSaysHowFarItGot) {
  fixtures::DemoBoardOptions big;
  big.conferences = 13;
  layOut(big);
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  // Conferences 1 and 3 given security 77, and the thirteenth to be added.
  std::string json = withFirstSecurity(readText(text), "77");
  const std::size_t third = json.find("\"number\": 3");
  const std::size_t start = json.find("\"security\": ", third) + 12;
  json.replace(start, json.find_first_of(",\n}", start) - start, "77");
  writeText(text, json);
  const std::string thirteen = conferences();

  const struct {
    const char* name;
    int wholeWrites;  // conference writes that go through first
    int failed;       // the conference whose write fails
    std::vector<int> changed;
  } cases[] = {
      {"the second change", 1, 3, {1}},
      {"the add", 2, 13, {1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::DemoBoardOptions twelve;
    twelve.conferences = 12;
    layOutAfresh(twelve);
    const std::string before = conferences();
    layer.failAfter(Op::Write, data::DosResult::WriteFault, c.wholeWrites);
    EXPECT_EQ(importFrom({text.string()}), kTextFailed);
    EXPECT_EQ(err.text(), "torv: conference " + std::to_string(c.failed) +
                              " could not be written (DOS error 160); " +
                              std::to_string(c.wholeWrites) + " written before it, the rest not\n");
    std::string expected = before;
    for (const int conference : c.changed) {
      const std::size_t at = static_cast<std::size_t>(conference - 1) * data::kRecordSize;
      expected.replace(at, data::kRecordSize, thirteen.substr(at, data::kRecordSize));
      expected[at] = 77;
      expected[at + 1] = 0;
    }
    EXPECT_EQ(conferences(), expected);
  }
}

TEST_F(ConferenceIo, AnInterruptedChangeIsFinishedBeforeAnythingIsImported) {
  const fs::path text = exportWithOneChange();
  const std::string before = conferences();
  // A journal that no torv holds: an insert or delete was cut short.
  writeText(board.home / "QMMCONF.JNL", "");

  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "import");
    std::vector<std::string> words{text.string()};
    if (dryRun) {
      words.emplace_back("--dry-run");
    }
    EXPECT_EQ(importFrom(words), kChangeInterruptedExit) << err.text();
    EXPECT_NE(err.text().find("torv --recover"), std::string::npos) << err.text();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(conferences(), before);
  }

  fs::remove(board.home / "QMMCONF.JNL");
  EXPECT_EQ(importFrom({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(writes(), 1);
}

// In the middle of an insert or delete the export holds QMMCONF.DAT as it is, and says first
// that the board is in the middle of a change, which torv --recover finishes.
TEST_F(ConferenceIo, DuringAnInterruptedChangeTheFileIsExportedAndTheChangeSaid) {
  for (const interrupted_cases::Case& c : interrupted_cases::cases(12)) {
    SCOPED_TRACE(c.name);
    layOutAfresh();
    ASSERT_EQ(exportTo({}), kTextDone) << err.text();
    const std::string whole = out.text();
    const std::shared_ptr<void> held = c.layOut(posix, board);
    const std::string said = c.line.empty() ? "" : c.line + "\n";
    for (const bool csv : {false, true}) {
      EXPECT_EQ(exportTo(csv ? std::vector<std::string>{"--csv"} : std::vector<std::string>{}),
                kTextDone);
      EXPECT_EQ(err.text(), said);
      if (!csv) {
        EXPECT_EQ(out.text(), whole);
      }
    }
    // An export that fails says why after the same line.
    writeText(board.conferenceFile, conferences() + "xy");
    EXPECT_EQ(exportTo({}), kTextIncomplete);
    EXPECT_EQ(err.text(), said +
                              "torv: QMMCONF.DAT: 2 bytes left over after 12 whole records, not "
                              "in the export\n");
  }
}

// Conferences are written by number: while another torv inserts or deletes, which moves
// them, nothing is imported, not even in place; once it is done the import goes ahead.
TEST_F(ConferenceIo, WhileAnotherTorvChangesTheConferencesNothingIsImported) {
  const fs::path text = exportWithOneChange();
  const std::string before = conferences();
  {
    const data::StructureHold otherTorv = data::StructureHold::take(posix);
    ASSERT_TRUE(otherTorv.held());
    for (const bool dryRun : {true, false}) {
      SCOPED_TRACE(dryRun ? "dry run" : "import");
      std::vector<std::string> words{text.string()};
      if (dryRun) {
        words.emplace_back("--dry-run");
      }
      EXPECT_EQ(importFrom(words), kTextRefused);
      EXPECT_EQ(err.text(),
                "torv: another torv is changing the conferences; nothing was changed\n");
      EXPECT_EQ(out.text(), "");
      EXPECT_EQ(conferences(), before);
    }
  }
  EXPECT_EQ(importFrom({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(writes(), 1);
  // The import's own hold goes with it.
  EXPECT_FALSE(fs::exists(board.home / data::kStructureLockName));
}

// A read-only QMMCONF.DAT takes no change: the import, and its dry run, say so at once with an
// exit code of their own, instead of listing changes that the import could not make.
TEST_F(ConferenceIo, AReadOnlyBoardTakesNoImportAndSaysSoAtOnce) {
  const fs::path text = exportWithOneChange();
  const std::string before = conferences();
  fs::permissions(board.conferenceFile,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "import");
    std::vector<std::string> words{text.string()};
    if (dryRun) {
      words.emplace_back("--dry-run");
    }
    EXPECT_EQ(importFrom(words), kReadOnlyExit);
    EXPECT_EQ(err.text(), "torv: QMMCONF.DAT is read-only; nothing was changed\n");
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(conferences(), before);
    EXPECT_EQ(writes(), 0);
  }
}

TEST_F(ConferenceIo, AnExportSaysWhenBytesBehindTheLastWholeRecordAreNotInIt) {
  layOut();
  const std::string whole = conferences();
  writeText(board.conferenceFile, whole + std::string("\x01\x02\x03\x04", 4));

  EXPECT_EQ(exportTo({}), kTextIncomplete);
  EXPECT_EQ(err.text(),
            "torv: QMMCONF.DAT: 4 bytes left over after 12 whole records, not in the export\n");
  // The whole records are all there, and give the whole records back.
  const fs::path text = dir.path() / "conferences.json";
  writeText(text, out.text());
  writeText(board.conferenceFile, std::string(whole.size(), '\0'));
  ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(conferences(), whole);
}

// The opens of QMMCONF.DAT among the calls, with their modes.
std::vector<std::uint8_t> conferenceOpens(const FaultyFileLayer& layer) {
  std::vector<std::uint8_t> modes;
  for (const FaultyFileLayer::Call& call : layer.calls) {
    if (call.op == Op::Open && fs::path(call.path).filename() == "QMMCONF.DAT") {
      modes.push_back(call.code);
    }
  }
  return modes;
}

// The whole board is read under one open that denies nothing, as a node reads it, instead of
// an open and a close around each record.
TEST_F(ConferenceIo, TheBoardIsReadUnderOneOpenDenyingNothing) {
  layOut();
  const fs::path text = dir.path() / "conferences.json";
  layer.calls.clear();
  ASSERT_EQ(exportTo({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(conferenceOpens(layer), std::vector<std::uint8_t>{0x40});

  ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(conferenceOpens(layer), std::vector<std::uint8_t>{0x40});

  // A change is still written as the editor writes it, under an open of its own.
  writeText(text, withFirstSecurity(readText(text), "77"));
  ASSERT_EQ(importFrom({text.string()}), kTextDone) << err.text();
  EXPECT_EQ(conferenceOpens(layer), (std::vector<std::uint8_t>{0x40, 0x12}));
}

// A node that keeps a record locked past its ten seconds keeps the board from being exported
// or imported into; the line says which record it was.
TEST_F(ConferenceIo, ARecordLockedPastTenSecondsStopsTheExportAndTheImport) {
  const fs::path text = exportWithOneChange();
  const std::string exported = readText(text);
  const std::string before = conferences();
  for (const bool import : {false, true}) {
    SCOPED_TRACE(import ? "import" : "export");
    clock.sleeps.clear();
    // The third record's 16 tries in its ten seconds are all refused.
    layer.failAfter(Op::Read, data::DosResult::AccessDenied, 2);
    layer.failNext(Op::Read, data::DosResult::AccessDenied, 15);
    EXPECT_EQ(import ? importFrom({text.string()}) : exportTo({text.string()}), kTextFailed);
    EXPECT_EQ(err.text(),
              "torv: conference 3 of QMMCONF.DAT could not be read (DOS error 5); nothing was "
              "done\n");
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>(16, data::kRecordRetryMs));
    EXPECT_EQ(readText(text), exported);
    EXPECT_EQ(conferences(), before);
  }
}

// The conference file's size says two records more than the reads then find, as when another
// program cuts it while it is read.
class CutWhileRead final : public test_support::ForwardingFileLayer {
 public:
  using ForwardingFileLayer::ForwardingFileLayer;
  data::SizeOutcome size(data::FileHandle handle) override {
    data::SizeOutcome size = ForwardingFileLayer::size(handle);
    size.bytes += 2 * data::kRecordSize;
    return size;
  }
};

TEST_F(ConferenceIo, AFileCutWhileItIsReadIsNotExported) {
  layOut();
  CutWhileRead cut(posix);
  EXPECT_EQ(runExportCommand({kExportWord}, cut, clock, environment, out.get(), err.get()),
            kTextFailed);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "torv: QMMCONF.DAT was cut shorter while it was read; nothing was done\n");
}

TEST_F(ConferenceIo, WithoutTheConferenceFileNothingIsDone) {
  fixtures::DemoBoardOptions options;
  options.conferenceFile = false;
  layOut(options);
  EXPECT_EQ(exportTo({}), kTextFailed);
  EXPECT_EQ(err.text(), "QMMCONF.DAT not found!\n");
  EXPECT_EQ(out.text(), "");

  const fs::path text = dir.path() / "conferences.json";
  writeText(text, "{\"format\": \"torv-conferences\", \"version\": 1, \"conferences\": []}\n");
  EXPECT_EQ(importFrom({text.string()}), kTextFailed);
  EXPECT_EQ(err.text(), "QMMCONF.DAT not found!\n");
}

// ---- Where an export goes ----

// The names in the scratch directory that an export's temporary could have left.
std::vector<std::string> temporariesLeft(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().find(".torv-partial") != std::string::npos) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

bool isExport(const std::string& text) {
  return text.rfind("{\n  \"format\": \"torv-conferences\"", 0) == 0;
}

TEST_F(ConferenceIo, ADashAndNoFileBothWriteStandardOutput) {
  layOut();
  ASSERT_EQ(exportTo({}), kTextDone) << err.text();
  const std::string plain = out.text();
  ASSERT_TRUE(isExport(plain)) << plain;
  EXPECT_EQ(exportTo({"-"}), kTextDone) << err.text();
  EXPECT_EQ(out.text(), plain);
  EXPECT_EQ(exportTo({"--csv", "-"}), kTextDone) << err.text();
  EXPECT_EQ(out.text().rfind("number,description,", 0), 0u) << out.text();
  EXPECT_FALSE(fs::exists(board.home / "-"));
}

// A FIFO stands for every output that is not a regular file (a terminal, /dev/stdout, a
// process substitution): it is opened and written, never replaced by a file of that name.
TEST_F(ConferenceIo, APipeIsWrittenAsItIsAndStaysAPipe) {
  layOut();
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path link = dir.path() / "stdout-like";
  fs::create_symlink(fifo, link);
  for (const fs::path& named : {fifo, link}) {
    SCOPED_TRACE(named.filename().string());
    // The reader is there first, so the export's open does not wait for one.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(exportTo({named.string()}), kTextDone) << err.text();
    std::string got(1 << 16, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_TRUE(isExport(got)) << got;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(temporariesLeft(dir.path()), std::vector<std::string>{});
  }
}

// Watches what the export gives the file it makes, as the file it replaces had it.
class OwnerWatch final : public test_support::ForwardingFileLayer {
 public:
  using ForwardingFileLayer::ForwardingFileLayer;
  data::DosResult setOwnerAndMode(data::FileHandle handle, std::uint32_t owner, std::uint32_t group,
                                  std::uint32_t mode) override {
    given.push_back({owner, group, mode});
    return ForwardingFileLayer::setOwnerAndMode(handle, owner, group, mode);
  }
  struct Given {
    std::uint32_t owner, group, mode;
    bool operator==(const Given&) const = default;
  };
  std::vector<Given> given;
};

TEST_F(ConferenceIo, ARegularFileIsReplacedWholeKeepingItsOwnerAndModeAndALinkToItStays) {
  layOut();
  const fs::path file = dir.path() / "areas.json";
  const fs::path link = dir.path() / "areas-link.json";
  fs::create_symlink(file, link);
  for (const fs::path& named : {file, link}) {
    SCOPED_TRACE(named.filename().string());
    writeText(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    OwnerWatch watch(posix);
    out.clear();
    err.clear();
    EXPECT_EQ(runExportCommand({kExportWord, named.string()}, watch, clock, environment, out.get(),
                               err.get()),
              kTextDone)
        << err.text();
    EXPECT_TRUE(isExport(readText(file)));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place instead of replaced whole";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(watch.given, (std::vector<OwnerWatch::Given>{{before.st_uid, before.st_gid, 0640}}));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(temporariesLeft(dir.path()), std::vector<std::string>{});
  }
}

// Run as root, an export over a user's private file leaves it theirs and private.
TEST_F(ConferenceIo, AsRootAnotherOwnersPrivateFileStaysTheirs) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can give a file to another owner";
  }
  layOut();
  const fs::path file = dir.path() / "theirs.json";
  writeText(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(exportTo({file.string()}), kTextDone) << err.text();
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4322u);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_TRUE(isExport(readText(file)));
}

TEST_F(ConferenceIo, ANewFileGetsTheUsualModeLessTheUmask) {
  layOut();
  const mode_t old = ::umask(027);
  const fs::path file = dir.path() / "new.json";
  const int code = exportTo({file.string()});
  ::umask(old);
  ASSERT_EQ(code, kTextDone) << err.text();
  struct stat made {};
  ASSERT_EQ(::stat(file.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0640u);
}

// Someone who may write the directory puts a link where the temporary goes: the export never
// writes through it, and takes the next name instead.
TEST_F(ConferenceIo, ALinkPlantedAtTheTemporaryIsPassedOver) {
  layOut();
  const fs::path file = dir.path() / "areas.json";
  const fs::path victim = dir.path() / "victim";
  writeText(victim, "precious");
  fs::create_symlink(victim, temporaryName(file.string(), 1));
  // A dangling one is passed over just the same.
  fs::create_symlink(dir.path() / "nowhere", temporaryName(file.string(), 2));

  ASSERT_EQ(exportTo({file.string()}), kTextDone) << err.text();
  EXPECT_TRUE(isExport(readText(file)));
  EXPECT_EQ(readText(victim), "precious");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(temporaryName(file.string(), 1))));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(temporaryName(file.string(), 2))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(temporaryName(file.string(), 3))));
}

TEST_F(ConferenceIo, AStepThatFailsLeavesTheFileAsItWasAndRemovesTheTemporary) {
  layOut();
  const fs::path file = dir.path() / "areas.json";
  const struct {
    const char* name;
    Op op;
    data::DosResult result;
    const char* says;
  } cases[] = {
      {"the write", Op::Write, data::DosResult::WriteFault, "a write fault of the disk"},
      {"the commit", Op::Commit, data::DosResult::ShortWrite, "no space left on the disk"},
      {"the rename", Op::Rename, data::DosResult::AccessDenied, "access denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(file, "old");
    layer.failNext(c.op, c.result);
    EXPECT_EQ(exportTo({file.string()}), kTextFailed);
    EXPECT_EQ(err.text(), "torv: " + file.string() + " cannot be written: " + c.says +
                              " (DOS error " + std::to_string(data::dosNumber(c.result)) + ")\n");
    EXPECT_EQ(readText(file), "old");
    EXPECT_EQ(temporariesLeft(dir.path()), std::vector<std::string>{});
  }
}

TEST_F(ConferenceIo, ADirectoryOrALinkThatLeadsNowhereIsRefused) {
  layOut();
  const fs::path directory = dir.path() / "folder";
  fs::create_directory(directory);
  const fs::path dangling = dir.path() / "dangling.json";
  fs::create_symlink(dir.path() / "made-through-the-link.json", dangling);
  const std::pair<fs::path, const char*> cases[] = {
      {directory, "it is a directory"},
      {dangling, "it is a symbolic link that leads nowhere"},
  };
  for (const auto& [named, why] : cases) {
    SCOPED_TRACE(named.filename().string());
    EXPECT_EQ(exportTo({named.string()}), kTextFailed);
    EXPECT_EQ(err.text(), "torv: " + named.string() + " cannot be written: " + why + "\n");
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_empty(directory));
  EXPECT_FALSE(fs::exists(dir.path() / "made-through-the-link.json"));
  EXPECT_EQ(temporariesLeft(dir.path()), std::vector<std::string>{});
}

// The board's files are written only record by record under the sharing protocol: an export
// over one of them, by any name, would put JSON where the nodes read records.
TEST_F(ConferenceIo, TheBoardsOwnFilesAreRefusedByAnyName) {
  layOut();
  fs::create_symlink(board.conferenceFile, dir.path() / "link-to-conferences");
  fs::create_hard_link(board.messageFile(3, ".IDX"), dir.path() / "hard-link-to-messages");
  fs::create_symlink(board.home / "QMNODE.DAT", dir.path() / "link-to-nodes");
  writeText(board.home / "QMMCONF.$$$", "");
  const std::string messages = board.messageDir.string();
  const struct {
    std::string named;
    std::string own;
  } cases[] = {
      {"QMMCONF.DAT", "QMMCONF.DAT"},
      {board.conferenceFile.string(), "QMMCONF.DAT"},
      {dir.path() / "link-to-conferences", "QMMCONF.DAT"},
      {"qmmconf.$$$", "qmmconf.$$$"},  // a twin by case of a name that is there
      {"QMMCONF.$$$", "QMMCONF.$$$"},
      {"QMMCONF.JNL", "QMMCONF.JNL"},  // not there: it would be an interrupted change
      {"qmmconf.lck", "qmmconf.lck"},
      {dir.path() / "link-to-nodes", "QMNODE.DAT"},
      {"MSGS/QMMSG01.DAT", messages + "/QMMSG01.DAT"},
      {dir.path() / "hard-link-to-messages", messages + "/QMMSG03.IDX"},
      {"MSGS/qmmsg13.ptr", messages + "/qmmsg13.ptr"},  // beyond the last conference
  };
  const auto snapshot = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_directory()) {
        files.emplace_back(entry.path().string(), readText(entry.path()));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto before = snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    EXPECT_EQ(exportTo({c.named}), kTextFailed);
    EXPECT_EQ(err.text(), "torv: " + c.named + " leads to " + c.own +
                              ", one of the board's own files; nothing was written\n");
    EXPECT_EQ(snapshot(), before);
  }
  // A file of its own beside them is written.
  EXPECT_EQ(exportTo({"areas.json"}), kTextDone) << err.text();
}

TEST_F(ConferenceIo, WithoutTheNodeFileTheHomeFilesAreStillRefused) {
  fixtures::DemoBoardOptions options;
  options.nodeFile = false;
  layOut(options);
  const std::string before = conferences();
  EXPECT_EQ(exportTo({"QMMCONF.DAT"}), kTextFailed);
  EXPECT_EQ(err.text(),
            "torv: QMMCONF.DAT leads to QMMCONF.DAT, one of the board's own files; nothing was "
            "written\n");
  EXPECT_EQ(conferences(), before);
}

TEST_F(ConferenceIo, StandardOutputThatCannotBeWrittenIsAFailureThatSaysWhy) {
  layOut();
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const std::vector<std::string> words = {kExportWord};
  EXPECT_EQ(runExportCommand(words, layer, clock, environment, full, err.get()), kTextFailed);
  std::fclose(full);
  EXPECT_EQ(err.text(), "torv: standard output cannot be written: No space left on device\n");
}

TEST_F(ConferenceIo, ADryRunWhoseChangesCannotBeWrittenIsAFailure) {
  const fs::path text = exportWithOneChange();
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(runImportCommand({kImportWord, text.string(), "--dry-run"}, layer, clock, environment,
                             full, err.get()),
            kTextFailed);
  std::fclose(full);
  EXPECT_EQ(err.text(), "torv: standard output cannot be written: No space left on device\n");
}

// ---- What an import reads ----

TEST_F(ConferenceIo, AnImportReadsFilesAndPipesAndRefusesWhatIsNeither) {
  layOut();
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  const std::string json = withFirstSecurity(readText(text), "77");
  writeText(text, json);

  // A pipe, with its writer in another thread as a process substitution has it.
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << json; });
  EXPECT_EQ(importFrom({fifo.string(), "--dry-run"}), kTextDone) << err.text();
  writer.join();
  EXPECT_NE(out.text().find("conference 1: security"), std::string::npos) << out.text();

  const fs::path socketPath = dir.path() / "socket";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const fs::path directory = dir.path() / "folder";
  fs::create_directory(directory);

  const std::pair<std::string, const char*> refused[] = {
      {directory.string(), "it is a directory"},
      {"/dev/zero", "it is a device, not a file or a pipe"},
      {socketPath.string(), "it is a socket, not a file or a pipe"},
      {(dir.path() / "missing.json").string(), "No such file or directory"},
  };
  const std::string before = conferences();
  for (const auto& [named, why] : refused) {
    SCOPED_TRACE(named);
    EXPECT_EQ(importFrom({named}), kTextFailed);
    EXPECT_EQ(err.text(), "torv: " + named + " cannot be read: " + why + "\n");
    EXPECT_EQ(writes(), 0);
  }
  ::close(listening);
  EXPECT_EQ(conferences(), before);
}

TEST_F(ConferenceIo, AnInputLargerThanAnyExportIsRefusedUnparsed) {
  layOut();
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  // A valid export padded with blanks to one byte past the limit, and to the limit itself.
  const std::string json = readText(text);
  writeText(text, json + std::string(kMostInputBytes + 1 - json.size(), ' '));
  EXPECT_EQ(importFrom({text.string()}), kTextRefused);
  EXPECT_EQ(err.text(), "torv: " + text.string() +
                            " holds more than 4 MiB, far more than an export of 256 conferences; "
                            "nothing was changed\n");
  writeText(text, json + std::string(kMostInputBytes - json.size(), ' '));
  EXPECT_EQ(importFrom({text.string()}), kTextDone) << err.text();
}

// ---- The import's limits on hostile input ----

std::string jsonOf(const std::string& conferences) {
  return R"({"format": "torv-conferences", "version": 1, "conferences": [)" + conferences + "]}\n";
}

// A fault of the whole input has no line: its place is the file alone, never a line 0.
TEST_F(ConferenceIo, AFaultWithoutALineNamesTheFileAlone) {
  layOut();
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "JSON");
    const fs::path text = dir.path() / (csv ? "conferences.csv" : "conferences.json");
    ASSERT_EQ(exportAs(csv, text), kTextDone);
    // Conference 12 numbered 13: out of range where it is, and no conference 12 anywhere.
    std::string input = readText(text);
    const std::size_t at = csv ? input.find("\n12,") + 1 : input.find("\"number\": 12");
    input.replace(input.find("12", at), 2, "13");
    writeText(text, input);
    const std::size_t lineStart = input.rfind('\n', at) + 1;
    const std::string line =
        std::to_string(std::count(input.begin(), input.begin() + at, '\n') + 1);
    const std::string place = csv ? line : line + ":" + std::to_string(at - lineStart + 1);
    const std::string field = csv ? "number" : "conferences[11].number";
    const std::string whole = csv ? "number" : "conferences";

    EXPECT_EQ(importFrom({text.string()}), kTextRefused);
    EXPECT_EQ(err.text(), "torv: " + text.string() + ":" + place + ": " + field +
                              ": 13 is outside 1..12 (one number per conference)\n"
                              "torv: " +
                              text.string() + ": " + whole +
                              ": no conference has the number 12\n"
                              "torv: 2 faults in " +
                              text.string() + "; nothing was changed\n");
  }
}

TEST_F(ConferenceIo, TwentyFaultsAreShownAndTheRestCounted) {
  layOut();
  std::string elements;
  for (int n = 1; n <= 12; ++n) {
    elements += std::string(n == 1 ? "" : ",") + "\n{\"number\": " + std::to_string(n) + "}";
  }
  // Each object lacks its eight other keys: 96 faults.
  const fs::path text = dir.path() / "faults.json";
  writeText(text, jsonOf(elements));
  EXPECT_EQ(importFrom({text.string()}), kTextRefused);
  const std::string said = err.text();
  const auto lines = std::count(said.begin(), said.end(), '\n');
  EXPECT_EQ(lines, 22) << said;
  EXPECT_NE(said.find("torv: " + text.string() + ":2:1: conferences[0].description: is missing\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("\ntorv: ... and 76 more faults in " + text.string() +
                      "\ntorv: 96 faults in " + text.string() + "; nothing was changed\n"),
            std::string::npos)
      << said;
}

TEST_F(ConferenceIo, MoreThan256ConferencesAreRefusedAsSoonAsTheyAreCounted) {
  layOut();
  std::string elements = "{}";
  std::string rows =
      "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
      "pack_backup,extra\n";
  for (int n = 2; n <= 2000; ++n) {
    elements += n % 8 == 0 ? ",\n{}" : ", {}";
  }
  for (int n = 1; n <= 2000; ++n) {
    rows += "x\n";
  }
  const fs::path json = dir.path() / "many.json";
  const fs::path csv = dir.path() / "many.csv";
  writeText(json, jsonOf(elements));
  writeText(csv, rows);
  const std::pair<fs::path, std::string> cases[] = {
      // The 257th object opens on line 33, column 5.
      {json, "torv: " + json.string() +
                 ":33:5: conferences: more than 256 conferences; a board holds at most 256\n"},
      // The header, then the 257th row on line 258.
      {csv,
       "torv: " + csv.string() + ":258: more than 256 conferences; a board holds at most 256\n"},
  };
  for (const auto& [named, fault] : cases) {
    SCOPED_TRACE(named.filename().string());
    EXPECT_EQ(importFrom({named.string()}), kTextRefused);
    EXPECT_EQ(err.text(), fault + "torv: 1 fault in " + named.string() + "; nothing was changed\n");
  }
}

// Inputs built to make the import slow or large: each ends with a few lines, whatever its size.
TEST_F(ConferenceIo, HostileInputsEndInAFewLines) {
  layOut();
  std::string manyObjects = "{}";
  while (manyObjects.size() < kMostInputBytes - 200) {
    manyObjects += ",{}";
  }
  std::string manyKeys;
  for (int n = 0; n < 60000; ++n) {
    manyKeys += std::string(n == 0 ? "" : ",") + "\"k\":0";
  }
  std::string manyValues = "0";
  for (int n = 0; n < 70000; ++n) {
    manyValues += ",0";
  }
  const std::string header =
      "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
      "pack_backup,extra\n";
  const struct {
    const char* name;
    std::string input;
    const char* says;
  } cases[] = {
      {"a million conferences", jsonOf(manyObjects), "more than 256 conferences"},
      {"one key sixty thousand times", jsonOf("{" + manyKeys + "}"),
       "conferences[0].k: is given twice"},
      {"seventy thousand values", jsonOf("{\"x\": [" + manyValues + "]}"),
       "more than 65536 values, far more than an export of 256 conferences holds"},
      {"a field of a megabyte", header + "1,\"" + std::string(1 << 20, 'x') + "\",0,0,0,0,0,0,0,\n",
       ":2:1028: a field longer than 1024 bytes, far longer than any export writes"},
      {"a row of a million fields", header + std::string(1 << 20, ','), "has 1048577 columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path text = dir.path() / "hostile.txt";
    writeText(text, c.input);
    EXPECT_EQ(importFrom({text.string()}), kTextRefused);
    const std::string said = err.text();
    EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 22) << said.substr(0, 2000);
    EXPECT_NE(said.find(c.says), std::string::npos) << said.substr(0, 2000);
  }
}

// ---- Text from the input, escaped ----

TEST_F(ConferenceIo, ControlBytesFromTheInputAreShownEscaped) {
  fixtures::DemoBoardOptions options;
  options.conferences = 1;
  // Where the import, adding a conference, looks for the callers: a path with an escape in it,
  // and no QMWHOSON.DAT there, so that the line naming the path is written.
  options.whosOnDir = "C:\\QUILLMAR\\NODES\x1B[2J\\";
  options.whosOnFile = false;
  layOut(options);
  const fs::path text = dir.path() / "conferences.json";
  ASSERT_EQ(exportTo({text.string()}), kTextDone);
  const std::string json = readText(text);
  const std::string header =
      "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
      "pack_backup,extra\r\n";
  const std::size_t secondStart = json.find("{", json.find("\"conferences\""));
  const std::string twoConferences =
      json.substr(0, json.rfind("}", json.rfind("]"))) + "},\n" +
      json.substr(secondStart, json.rfind("}", json.rfind("]")) - secondStart + 1) + "\n]}\n";
  std::string added = twoConferences;
  added.replace(added.rfind("\"number\": 1"), 11, "\"number\": 2");
  const struct {
    const char* name;
    std::string input;
    std::string shown;
  } cases[] = {
      {"a CSV field with a title and a screen clear",
       header + "1,Main,\x1B]0;owned\x07\x1B[2J,0,0,0,0,0,0,\r\n",
       "security: \"\\x1B]0;owned\\x07\\x1B[2J\" is not a whole number"},
      {"a JSON key with an escape", withFirstSecurity(json, "0, \"\\u001b[31m\": 1"),
       "conferences[0].\\x1B[31m: is not a key of this format"},
      {"a path from QMNODE.DAT in the line that names it", added,
       "torv: QMWHOSON.DAT was looked for at " + board.home.string() + "/NODES\\x1B[2J"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(text, c.input);
    EXPECT_NE(importFrom({text.string()}), kTextDone);
    EXPECT_EQ(err.text().find('\x1B'), std::string::npos) << err.text();
    EXPECT_EQ(err.text().find('\x07'), std::string::npos) << err.text();
    EXPECT_NE(err.text().find(c.shown), std::string::npos) << err.text();
  }
}

// ---- Conference files past the numbers torv counts with ----

TEST_F(ConferenceIo, AFileOfMoreRecordsThanTorvNumbersIsRefusedInsteadOfGoingRound) {
  // 32768 records turned a 16-bit index round for ever; 65536 made a count of 0.
  for (const std::size_t records : {std::size_t{32768}, std::size_t{65536}}) {
    SCOPED_TRACE(records);
    fixtures::DemoBoardOptions options;
    options.conferenceFileBytes = std::string(records * data::kRecordSize, '\0');
    layOutAfresh(options);
    EXPECT_EQ(exportTo({}), kTextFailed);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "torv: QMMCONF.DAT holds " + std::to_string(records) + " records (" +
                              std::to_string(records * data::kRecordSize) +
                              " bytes), more than the 32767 torv works on; nothing was done\n");
  }
}

}  // namespace
}  // namespace shell
