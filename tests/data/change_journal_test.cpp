// The change journal QMMCONF.JNL: its lines as written, every field read back, the phases in
// order, journals cut or changed at every byte, lines that must end a reading, the journal in
// another letter case, removal, the file checksum, and faults and power cuts put in at the
// file-layer seam, on real files in a scratch directory made current.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/platform/file_checksum.h"
#include "data/platform/posix_file_layer.h"
#include "data/safety/change_journal.h"
#include "data/safety/journal_text.h"
#include "faulty_file_layer.h"
#include "file_bytes.h"
#include "node_process.h"
#include "support/file_text.h"
#include "support/forwarding_file_layer.h"
#include "support/param_name.h"
#include "support/scratch_dir.h"
#include "support/working_dir.h"

namespace {

using test_support::writeText;

namespace fs = std::filesystem;
using data::ChangeJournal;
using data::DosResult;
using data::JournalOperation;
using data::JournalPhase;
using data::JournalReading;
using data::JournalStart;
using data::JournalState;
using data::JournalStep;
using data_test::FaultyFileLayer;
using Op = FaultyFileLayer::Op;
using Kind = JournalStep::Kind;

std::string textOf(const std::string& path) {
  const std::vector<std::uint8_t> bytes = data_test::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A journal line as the format describes it, worked out here with zlib on its own.
std::string checked(std::string_view text) {
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  char check[9];
  std::snprintf(check, sizeof check, "%08X", crc);
  return std::string(text) + " *" + check + "\n";
}

// The line with the letters of its check in lower case; the check of "phase done", 9B282A9B,
// has some.
std::string withLowerCaseCheck(std::string line) {
  for (std::size_t i = line.size() - 9; i < line.size(); ++i) {
    line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
  }
  return line;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const JournalStart kStart = {
    .operation = JournalOperation::Delete,
    .number = 4,
    .countBefore = 12,
    .copySize = 1536,
    .copyChecksum = 0x0123ABCD,
    .messageDirectory = "/srv/board/MSGS",
    .directoryIdentity = {2049, 12},
};

const std::vector<JournalStep> kSteps = {
    {.kind = Kind::Erase, .from = "QMMSG04.IDX", .to = "", .identity = {2049, 77}},
    {.kind = Kind::Rename, .from = "QMMSG12.DAT", .to = "QMMSG11.DAT", .identity = {2049, 131}},
};

class JournalTest : public testing::Test {
 protected:
  JournalReading read() { return data::readJournal(layer); }

  // A journal through Renaming with kSteps, as the real layer writes it; the file's size after
  // each entry (the start, Rebuilt, Renaming, Done).
  std::vector<std::size_t> writeWholeJournal() {
    std::vector<std::size_t> ends;
    EXPECT_EQ(data::startJournal(real, kStart), DosResult::Ok);
    ends.push_back(fs::file_size(data::kJournalName));
    EXPECT_EQ(data::markJournal(real, JournalPhase::Rebuilt), DosResult::Ok);
    ends.push_back(fs::file_size(data::kJournalName));
    EXPECT_EQ(data::markJournal(real, JournalPhase::Renaming, kSteps), DosResult::Ok);
    ends.push_back(fs::file_size(data::kJournalName));
    EXPECT_EQ(data::markJournal(real, JournalPhase::Done), DosResult::Ok);
    ends.push_back(fs::file_size(data::kJournalName));
    return ends;
  }

  // What the reading must be when the journal's entries up to ends[entries - 1] are whole.
  static ChangeJournal journalOf(std::size_t entries) {
    ChangeJournal journal;
    journal.start = kStart;
    const JournalPhase phases[] = {JournalPhase::Rebuilding, JournalPhase::Rebuilt,
                                   JournalPhase::Renaming, JournalPhase::Done};
    journal.phase = phases[entries - 1];
    if (journal.phase >= JournalPhase::Renaming) {
      journal.steps = kSteps;
    }
    return journal;
  }

  // Every open and create that was granted has been closed again.
  void expectNothingLeftOpen() const {
    int granted = 0;
    for (const auto& call : layer.calls) {
      if ((call.op == Op::Open || call.op == Op::Create) && call.result == DosResult::Ok) {
        ++granted;
      }
    }
    EXPECT_EQ(layer.count(Op::Close), granted);
  }

  std::vector<Op> opsOf() const {
    std::vector<Op> ops;
    for (const auto& call : layer.calls) {
      ops.push_back(call.op);
    }
    return ops;
  }

  test_support::ScratchDir dir;
  test_support::WorkingDir cwd{dir.path()};
  data::PosixFileLayer real;
  FaultyFileLayer layer{real};
};

// --- Writing ---

// The whole format, line by line, and that each entry is put on the disk before the call
// returns: the new file and its name by the start, each appended entry by its mark.
TEST_F(JournalTest, EntriesAreTheDocumentedLinesEachCommittedBeforeTheCallReturns) {
  ASSERT_EQ(data::startJournal(layer, kStart), DosResult::Ok);
  std::string expected =
      checked(
          "torv-journal 2 delete number=4 count=12 copy-size=1536 "
          "copy-crc=0123ABCD renames=yes dir-dev=2049 dir-ino=12 dir=/srv/board/MSGS") +
      checked("phase rebuilding");
  EXPECT_EQ(textOf("QMMCONF.JNL"), expected);
  EXPECT_EQ(opsOf(), (std::vector<Op>{Op::ListDirectory, Op::Create, Op::Write, Op::Commit,
                                      Op::Close, Op::CommitDirectory}));
  EXPECT_EQ(layer.calls[1].path, "QMMCONF.JNL");
  EXPECT_EQ(layer.calls.back().path, ".");

  layer.calls.clear();
  ASSERT_EQ(data::markJournal(layer, JournalPhase::Rebuilt), DosResult::Ok);
  expected += checked("phase rebuilt");
  EXPECT_EQ(textOf("QMMCONF.JNL"), expected);
  const std::size_t writeAt = expected.size() - checked("phase rebuilt").size();
  std::vector<Op> ops = opsOf();
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(std::vector<Op>(ops.end() - 3, ops.end()),
            (std::vector<Op>{Op::Write, Op::Commit, Op::Close}));
  for (const auto& call : layer.calls) {
    if (call.op == Op::Open) {
      EXPECT_EQ(call.code, 0x12) << "the appends read and write, denying all";
    }
    if (call.op == Op::Write) {
      EXPECT_EQ(call.offset, writeAt) << "an append writes at the file's end";
    }
  }

  ASSERT_EQ(data::markJournal(layer, JournalPhase::Renaming, kSteps), DosResult::Ok);
  expected += checked("step erase QMMSG04.IDX dev=2049 ino=77") +
              checked("step rename QMMSG12.DAT QMMSG11.DAT dev=2049 ino=131") +
              checked("phase renaming");
  EXPECT_EQ(textOf("QMMCONF.JNL"), expected);
  ASSERT_EQ(data::markJournal(layer, JournalPhase::Done), DosResult::Ok);
  expected += checked("phase done");
  EXPECT_EQ(textOf("QMMCONF.JNL"), expected);
  EXPECT_EQ(layer.lastResult(Op::Commit), DosResult::Ok);
  expectNothingLeftOpen();
}

struct RoundTripCase {
  const char* name;
  JournalStart start;
  std::vector<JournalStep> steps;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
  *out << c.name;
}

class JournalRoundTripTest : public JournalTest,
                             public testing::WithParamInterface<RoundTripCase> {};

// Whatever the names hold, every field reads back as written, and every line stays one line
// of printable ASCII that no blank inside a name can split.
TEST_P(JournalRoundTripTest, EveryFieldReadsBackAsWritten) {
  const RoundTripCase& c = GetParam();
  ASSERT_EQ(data::startJournal(layer, c.start), DosResult::Ok);
  ASSERT_EQ(data::markJournal(layer, JournalPhase::Rebuilt), DosResult::Ok);
  ASSERT_EQ(data::markJournal(layer, JournalPhase::Renaming, c.steps), DosResult::Ok);

  // The text alone: whether such names may be acted on is the reading's trust, tested apart.
  const std::string text = textOf("QMMCONF.JNL");
  const JournalReading reading = data::parseJournal(text);
  ASSERT_EQ(reading.state, JournalState::Valid);
  EXPECT_FALSE(reading.cutShort);
  EXPECT_EQ(reading.wholeEnd, text.size());
  EXPECT_EQ(reading.journal.start, c.start);
  EXPECT_EQ(reading.journal.phase, JournalPhase::Renaming);
  EXPECT_EQ(reading.journal.steps, c.steps);

  std::size_t lines = 0;
  for (const char ch : text) {
    const auto c8 = static_cast<unsigned char>(ch);
    EXPECT_TRUE(ch == '\n' || (c8 >= 0x20 && c8 < 0x7F)) << "byte " << int{c8};
    lines += ch == '\n' ? 1 : 0;
  }
  EXPECT_EQ(lines, 4 + c.steps.size());  // the start, three phases, the steps
}

// GCC 12 warns, falsely, that the strings of this table may be used uninitialized when it
// inlines their destruction in an optimised build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::vector<RoundTripCase> roundTripCases() {
  return {
      {"PlainInsert",
       {JournalOperation::Insert, 1, 0, 0, 0, "/srv/board/MSGS", {2049, 11}, true},
       {{Kind::Rename, "QMMSG01.DAT", "QMMSG02.DAT", {1, 2}}}},
      {"LargestNumbers",
       {JournalOperation::Delete,
        std::numeric_limits<std::int16_t>::max(),
        std::numeric_limits<std::uint16_t>::max(),
        std::numeric_limits<std::uint64_t>::max(),
        0xFFFFFFFF,
        "/m",
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()}},
       {{Kind::Erase,
         "qmmsg99.ptr",
         "",
         {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max()}}}},
      {"NoMessageDirectoryAndNoSteps",
       {JournalOperation::Insert, 3, 2, 256, 0xA5A5A5A5, "", {}, false},
       {}},
      {"BlanksPercentAndNonAsciiInTheDirectory",
       {JournalOperation::Delete,
        7,
        9,
        1152,
        0x80000001,
        "/srv/my board/100% Nachrichten/\xC3\xBC\xC3\x9F \xE9t\xE9/%41",
        {64769, 2}},
       {{Kind::Rename, "QMMSG07.DAT", "QMMSG06.DAT", {64769, 1048583}}}},
      {"ControlBytesAndLookalikesOfTheFormat",
       {JournalOperation::Insert,
        2,
        5,
        640,
        0x00000001,
        "/a\tb\nc\rd\x7F"
        "e *DEADBEEF phase done\x01",
        {3, 4},
        true},
       {{Kind::Rename, "x *00000000", "y\nphase done", {5, 6}},
        {Kind::Erase, "dev=1 ino=2", "", {7, 8}},
        {Kind::Rename, "%", "%%20", {9, 10}},
        {Kind::Erase, std::string("nul\0byte", 8), "", {11, 12}}}},
      {"ManySteps",
       {JournalOperation::Insert, 1, 40, 5120, 0x12345678, "/b", {1, 1}, true},
       [] {
         std::vector<JournalStep> steps;
         for (int n = 40; n >= 1; --n) {
           for (const char* ext : {".DAT", ".IDX", ".LMR", ".PTR"}) {
             steps.push_back({Kind::Rename,
                              "QMMSG" + std::to_string(n) + ext,
                              "QMMSG" + std::to_string(n + 1) + ext,
                              {2049, static_cast<std::uint64_t>(n * 10)}});
           }
         }
         return steps;
       }()},
  };
}
#pragma GCC diagnostic pop

INSTANTIATE_TEST_SUITE_P(Cases, JournalRoundTripTest, testing::ValuesIn(roundTripCases()),
                         test_support::ParamName());

// Each phase is read as the last one written, and steps only once Renaming has been written.
TEST_F(JournalTest, ReadingGivesTheLastPhaseWritten) {
  struct Case {
    std::vector<JournalPhase> marks;
    JournalPhase phase;
    bool steps;
  };
  const Case cases[] = {
      {{}, JournalPhase::Rebuilding, false},
      {{JournalPhase::Rebuilt}, JournalPhase::Rebuilt, false},
      {{JournalPhase::Rebuilt, JournalPhase::Renaming}, JournalPhase::Renaming, true},
      {{JournalPhase::Renaming}, JournalPhase::Renaming, true},
      {{JournalPhase::Rebuilt, JournalPhase::Renaming, JournalPhase::Done},
       JournalPhase::Done,
       true},
      {{JournalPhase::Rebuilt, JournalPhase::Done}, JournalPhase::Done, false},
      {{JournalPhase::Done}, JournalPhase::Done, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.marks.size()) + " marks, last " +
                 data::journalPhaseName(c.phase));
    ASSERT_EQ(data::startJournal(layer, kStart), DosResult::Ok);
    for (const JournalPhase phase : c.marks) {
      const std::span<const JournalStep> steps = phase == JournalPhase::Renaming
                                                     ? std::span<const JournalStep>(kSteps)
                                                     : std::span<const JournalStep>();
      ASSERT_EQ(data::markJournal(layer, phase, steps), DosResult::Ok);
    }
    const JournalReading reading = read();
    ASSERT_EQ(reading.state, JournalState::Valid);
    EXPECT_FALSE(reading.cutShort);
    EXPECT_EQ(reading.journal.phase, c.phase);
    EXPECT_EQ(reading.journal.steps, c.steps ? kSteps : std::vector<JournalStep>{});
    ASSERT_EQ(data::removeJournal(layer), DosResult::Ok);
  }
}

// An entry that would not read back after what is there is refused, and nothing is written:
// the reading would otherwise end at it and lose every entry after it.
TEST_F(JournalTest, MarkThatCouldNotBeReadBackIsRefusedAndWritesNothing) {
  struct Case {
    const char* name;
    JournalPhase phase;
    std::vector<JournalStep> steps;
  };
  const Case cases[] = {
      {"the same phase again", JournalPhase::Rebuilt, {}},
      {"a phase backwards", JournalPhase::Rebuilding, {}},
      {"steps with Rebuilt", JournalPhase::Rebuilt, kSteps},
      {"steps with Done", JournalPhase::Done, kSteps},
      {"a rename without its new name", JournalPhase::Renaming, {{Kind::Rename, "A", "", {}}}},
      {"a rename without its old name", JournalPhase::Renaming, {{Kind::Rename, "", "B", {}}}},
      {"an erase with a new name", JournalPhase::Renaming, {{Kind::Erase, "A", "B", {}}}},
      {"an erase without a name", JournalPhase::Renaming, {kSteps[0], {Kind::Erase, "", "", {}}}},
  };
  ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
  ASSERT_EQ(data::markJournal(real, JournalPhase::Rebuilt), DosResult::Ok);
  const std::string before = textOf("QMMCONF.JNL");
  for (const Case& c : cases) {
    EXPECT_EQ(data::markJournal(layer, c.phase, c.steps), DosResult::InvalidFunction) << c.name;
    EXPECT_EQ(textOf("QMMCONF.JNL"), before) << c.name;
  }
  EXPECT_EQ(layer.count(Op::Write), 0);
  expectNothingLeftOpen();

  // Without a whole first entry there is no change to add to.
  writeText("QMMCONF.JNL", before.substr(0, 20));
  EXPECT_EQ(data::markJournal(layer, JournalPhase::Renaming), DosResult::InvalidFunction);
  EXPECT_EQ(textOf("QMMCONF.JNL"), before.substr(0, 20));

  fs::remove("QMMCONF.JNL");
  EXPECT_EQ(data::markJournal(layer, JournalPhase::Renaming), DosResult::FileNotFound);
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

// After a power cut the next entry goes over the torn line, where the reading stops, so that
// it is read; whole lines left beyond it from before never come back after it.
TEST_F(JournalTest, MarkAfterATornLineWritesOverIt) {
  ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
  ASSERT_EQ(data::markJournal(real, JournalPhase::Rebuilt), DosResult::Ok);
  const std::string head = textOf("QMMCONF.JNL");
  std::string damagedStep = checked("step erase QMMSG04.IDX dev=2049 ino=77");
  damagedStep[5] = '\0';
  const std::string group =
      checked("step erase QMMSG04.IDX dev=2049 ino=77") + checked("phase renaming");
  struct Case {
    const char* name;
    std::string tail;
    std::vector<JournalStep> steps;  // written with Renaming
  };
  const Case cases[] = {
      {"a torn phase line", "phase ren", {}},
      {"a torn group of steps", group.substr(0, group.size() - 7), {kSteps[0]}},
      {"a torn line longer than the new entry", group.substr(0, group.size() - 7), {}},
      // The new entry ends just where a whole line of the old ones begins.
      {"whole lines after a damaged one",
       damagedStep + checked("phase renaming") + checked("phase done"),
       {kSteps[0]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText("QMMCONF.JNL", head + c.tail);
    ASSERT_EQ(data::markJournal(layer, JournalPhase::Renaming, c.steps), DosResult::Ok);
    const JournalReading reading = read();
    ASSERT_EQ(reading.state, JournalState::Valid);
    EXPECT_EQ(reading.journal.phase, JournalPhase::Renaming);
    EXPECT_EQ(reading.journal.steps, c.steps);
    std::string entry;
    for (const JournalStep& step : c.steps) {
      entry += checked("step erase " + step.from + " dev=2049 ino=77");
    }
    entry += checked("phase renaming");
    EXPECT_TRUE(textOf("QMMCONF.JNL").starts_with(head + entry));
    // And the entry after it follows on.
    ASSERT_EQ(data::markJournal(layer, JournalPhase::Done), DosResult::Ok);
    EXPECT_EQ(read().journal.phase, JournalPhase::Done);
  }
}

// --- Reading what a power cut or the disk left ---

// A journal cut after any byte reads as the whole entries before the cut, cut short unless
// the cut falls between entries; cut inside the first entry it is Unstarted. Steps whose
// Renaming line is not whole are not read.
TEST_F(JournalTest, JournalCutAtAnyByteReadsAsTheWholeEntriesBeforeTheCut) {
  const std::vector<std::size_t> ends = writeWholeJournal();
  const std::string whole = textOf("QMMCONF.JNL");
  ASSERT_EQ(whole.size(), ends.back());
  for (std::size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("cut after " + std::to_string(length) + " bytes");
    writeText("QMMCONF.JNL", whole.substr(0, length));
    const JournalReading reading = read();
    std::size_t entries = 0;
    while (entries < ends.size() && ends[entries] <= length) {
      ++entries;
    }
    if (entries == 0) {
      EXPECT_EQ(reading.state, JournalState::Unstarted);
      continue;
    }
    ASSERT_EQ(reading.state, JournalState::Valid);
    EXPECT_EQ(reading.journal, journalOf(entries));
    EXPECT_EQ(reading.cutShort, length != ends[entries - 1]);
  }
}

// A byte changed anywhere ends the reading at the line that holds it: the entries before it
// are read, and the journal is cut short.
TEST_F(JournalTest, ChangedByteEndsTheReadingAtItsLine) {
  const std::vector<std::size_t> ends = writeWholeJournal();
  const std::string whole = textOf("QMMCONF.JNL");
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80}) {
      SCOPED_TRACE("byte " + std::to_string(at) + " ^ " + std::to_string(flip));
      std::string changed = whole;
      changed[at] = static_cast<char>(changed[at] ^ flip);
      writeText("QMMCONF.JNL", changed);
      const JournalReading reading = read();
      std::size_t entries = 0;
      while (entries < ends.size() && ends[entries] <= at) {
        ++entries;
      }
      if (entries == 0) {
        EXPECT_EQ(reading.state, JournalState::Unstarted);
        continue;
      }
      ASSERT_EQ(reading.state, JournalState::Valid);
      EXPECT_EQ(reading.journal, journalOf(entries));
      EXPECT_TRUE(reading.cutShort);
    }
  }
}

// Lines that check out but cannot follow what is before them end the reading there, even with
// good entries after them.
TEST_F(JournalTest, LineThatCannotFollowEndsTheReading) {
  const std::string startLine = checked(
      "torv-journal 2 delete number=4 count=12 copy-size=1536 copy-crc=0123ABCD renames=yes "
      "dir-dev=2049 dir-ino=12 dir=/srv/board/MSGS");
  const std::string head = startLine + checked("phase rebuilding") + checked("phase rebuilt");
  ASSERT_NE(withLowerCaseCheck(checked("phase done")), checked("phase done"));
  struct Case {
    const char* name;
    std::string bad;
  };
  const Case cases[] = {
      {"a phase backwards", checked("phase rebuilding")},
      {"the same phase again", checked("phase rebuilt")},
      {"a second start line", startLine},
      {"an unknown word", checked("stage renaming")},
      {"an unknown phase", checked("phase finished")},
      {"a field too many", checked("phase renaming now")},
      {"two blanks", checked("phase  renaming")},
      {"a blank at the end", checked("phase renaming ")},
      {"steps before Done", checked("step erase QMMSG04.IDX dev=2049 ino=77")},
      {"an erase with a new name",
       checked("step erase A B dev=1 ino=2") + checked("phase renaming")},
      {"a rename without its new name",
       checked("step rename A dev=1 ino=2") + checked("phase renaming")},
      {"a step without its identity", checked("step rename A B") + checked("phase renaming")},
      {"an identity too large",
       checked("step erase A dev=18446744073709551616 ino=2") + checked("phase renaming")},
      {"a raw byte outside ASCII",
       checked("step erase \xE9t\xE9 dev=1 ino=2") + checked("phase renaming")},
      {"an escape cut short", checked("step erase A%4 dev=1 ino=2") + checked("phase renaming")},
      {"an escape that is not hexadecimal",
       checked("step erase A%G1 dev=1 ino=2") + checked("phase renaming")},
      {"a check in lower case", withLowerCaseCheck(checked("phase done"))},
      {"a line without its check", "phase renaming\n"},
      {"steps after Renaming",
       checked("phase renaming") + checked("step erase QMMSG04.IDX dev=2049 ino=77")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Something to read after the bad line, were it not there.
    writeText("QMMCONF.JNL", head + c.bad + checked("phase done"));
    const JournalReading reading = read();
    ASSERT_EQ(reading.state, JournalState::Valid);
    EXPECT_TRUE(reading.cutShort);
    const bool afterRenaming = std::string_view(c.bad).starts_with(checked("phase renaming"));
    EXPECT_EQ(reading.journal.phase,
              afterRenaming ? JournalPhase::Renaming : JournalPhase::Rebuilt);
    EXPECT_TRUE(reading.journal.steps.empty());
    EXPECT_EQ(reading.journal.start, kStart);
  }
}

// The first entry decides whether there is a change to look at: torn, or without its phase
// line, the journal never reached the disk whole and nothing was changed; a first line that
// checks out but is not this version's start is someone else's to judge.
TEST_F(JournalTest, FirstEntryDecidesBetweenUnstartedAndUnreadable) {
  const std::string rebuilding = checked("phase rebuilding");
  struct Case {
    const char* name;
    std::string text;
    JournalState state;
  };
  const Case cases[] = {
      {"an empty file", "", JournalState::Unstarted},
      {"a start line with a wrong check",
       "torv-journal 1 insert number=1 count=1 copy-size=128 copy-crc=00000000 dir= *00000000\n" +
           rebuilding,
       JournalState::Unstarted},
      {"zeros where the start was", std::string(40, '\0') + "\n" + rebuilding,
       JournalState::Unstarted},
      {"only the start line",
       checked("torv-journal 1 insert number=1 count=1 copy-size=128 copy-crc=00000000 dir="),
       JournalState::Unstarted},
      {"the start line followed by another phase",
       checked("torv-journal 1 insert number=1 count=1 copy-size=128 copy-crc=00000000 dir=") +
           checked("phase rebuilt"),
       JournalState::Unstarted},
      {"a later version",
       checked("torv-journal 3 insert number=1 count=1 copy-size=128 copy-crc=00000000 "
               "renames=yes dir-dev=1 dir-ino=2 dir=") +
           rebuilding,
       JournalState::Unreadable},
      // Written by the torv before this one, which did not record the directory's identity.
      {"the first format",
       checked("torv-journal 1 insert number=1 count=1 copy-size=128 copy-crc=00000000 dir=") +
           rebuilding,
       JournalState::Valid},
      {"the first format with the second's fields",
       checked("torv-journal 1 insert number=1 count=1 copy-size=128 copy-crc=00000000 "
               "dir-dev=1 dir-ino=2 dir=") +
           rebuilding,
       JournalState::Unreadable},
      {"the second format without them",
       checked("torv-journal 2 insert number=1 count=1 copy-size=128 copy-crc=00000000 dir=") +
           rebuilding,
       JournalState::Unreadable},
      {"an answer that is neither yes nor no",
       checked("torv-journal 2 insert number=1 count=1 copy-size=128 copy-crc=00000000 "
               "renames=maybe dir-dev=1 dir-ino=2 dir=") +
           rebuilding,
       JournalState::Unreadable},
      {"another format", checked("journal of something else") + rebuilding,
       JournalState::Unreadable},
      {"a start field that is not a number",
       checked("torv-journal 1 insert number=x count=1 copy-size=128 copy-crc=00000000 dir=") +
           rebuilding,
       JournalState::Unreadable},
      {"an unknown operation",
       checked("torv-journal 1 append number=1 count=1 copy-size=128 copy-crc=00000000 dir=") +
           rebuilding,
       JournalState::Unreadable},
      {"a field missing",
       checked("torv-journal 1 insert number=1 count=1 copy-size=128 copy-crc=00000000") +
           rebuilding,
       JournalState::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText("QMMCONF.JNL", c.text);
    const JournalReading reading = read();
    EXPECT_EQ(reading.state, c.state);
    EXPECT_EQ(reading.result,
              c.state == JournalState::Unreadable ? DosResult::GeneralFailure : DosResult::Ok);
    EXPECT_EQ(reading.name, "QMMCONF.JNL");
  }

  fs::remove("QMMCONF.JNL");
  const JournalReading none = read();
  EXPECT_EQ(none.state, JournalState::Absent);
  EXPECT_EQ(none.result, DosResult::Ok);
  EXPECT_EQ(none.name, "");
}

// --- Letter case, removal and the end ---

TEST_F(JournalTest, StartIsRefusedWhileAJournalIsThereInAnyLetterCase) {
  for (const char* name : {"QMMCONF.JNL", "qmmconf.jnl", "QmmConf.Jnl"}) {
    SCOPED_TRACE(name);
    writeText(name, "an interrupted change");
    layer.calls.clear();
    EXPECT_EQ(data::startJournal(layer, kStart), DosResult::AccessDenied);
    EXPECT_EQ(textOf(name), "an interrupted change");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(layer.count(Op::Create), 0);
    fs::remove(name);
  }
  fs::create_directory("qmmconf.jnl");
  EXPECT_EQ(data::startJournal(layer, kStart), DosResult::AccessDenied);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"qmmconf.jnl"});
}

// A board in lower case: the journal is read, appended to and removed under its own
// spelling, and no second journal appears beside it.
TEST_F(JournalTest, LowerCaseJournalIsReadAppendedToAndRemoved) {
  ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
  fs::rename("QMMCONF.JNL", "qmmconf.jnl");

  JournalReading reading = read();
  ASSERT_EQ(reading.state, JournalState::Valid);
  EXPECT_EQ(reading.name, "qmmconf.jnl");
  ASSERT_EQ(data::markJournal(layer, JournalPhase::Rebuilt), DosResult::Ok);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"qmmconf.jnl"});
  reading = read();
  EXPECT_EQ(reading.journal.phase, JournalPhase::Rebuilt);

  // The upper-case spelling goes first when both are there, whatever the listing's order.
  ASSERT_EQ(data::startJournal(real, {}), DosResult::AccessDenied);
  writeText("QMMCONF.JNL", textOf("qmmconf.jnl").substr(0, 5));
  EXPECT_EQ(read().name, "QMMCONF.JNL");
  fs::remove("QMMCONF.JNL");

  layer.calls.clear();
  ASSERT_EQ(data::removeJournal(layer), DosResult::Ok);
  EXPECT_TRUE(namesIn(dir.path()).empty());
  ASSERT_EQ(opsOf(), (std::vector<Op>{Op::ListDirectory, Op::Erase, Op::CommitDirectory}));
  EXPECT_EQ(layer.calls[1].path, "qmmconf.jnl");
  EXPECT_EQ(layer.calls[2].path, ".");

  // With nothing left to erase, the directory is still committed: an earlier removal whose
  // commit failed is made sure of.
  layer.calls.clear();
  EXPECT_EQ(data::removeJournal(layer), DosResult::Ok);
  EXPECT_EQ(opsOf(), (std::vector<Op>{Op::ListDirectory, Op::CommitDirectory}));
}

// Done is on the disk before the journal's name goes, so a removal that does not get there
// still leaves nothing to do; a journal that says Done already is not written again.
TEST_F(JournalTest, EndPutsDoneOnTheDiskBeforeRemovingTheJournal) {
  ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
  ASSERT_EQ(data::markJournal(real, JournalPhase::Renaming, kSteps), DosResult::Ok);

  layer.failNext(Op::Erase, DosResult::AccessDenied);
  EXPECT_EQ(data::endJournal(layer), DosResult::AccessDenied);
  JournalReading reading = read();
  ASSERT_EQ(reading.state, JournalState::Valid);
  EXPECT_FALSE(reading.cutShort);
  EXPECT_EQ(reading.journal.phase, JournalPhase::Done);
  EXPECT_EQ(reading.journal.steps, kSteps);
  std::vector<Op> ops = opsOf();
  const auto write = std::find(ops.begin(), ops.end(), Op::Write);
  const auto erase = std::find(ops.begin(), ops.end(), Op::Erase);
  ASSERT_NE(write, ops.end());
  ASSERT_NE(erase, ops.end());
  EXPECT_NE(std::find(write, erase, Op::Commit), erase) << "Done is committed before the erase";

  const std::string withDone = textOf("QMMCONF.JNL");
  layer.failNext(Op::CommitDirectory, DosResult::WriteFault);
  EXPECT_EQ(data::endJournal(layer), DosResult::WriteFault);
  layer.calls.clear();
  writeText("QMMCONF.JNL", withDone);
  EXPECT_EQ(data::endJournal(layer), DosResult::Ok);
  EXPECT_EQ(layer.count(Op::Write), 0);
  EXPECT_TRUE(namesIn(dir.path()).empty());
  EXPECT_EQ(layer.calls.back().op, Op::CommitDirectory);
  expectNothingLeftOpen();
}

// --- The checksum ---

TEST_F(JournalTest, ChecksumIsZlibsCrc32OfTheWholeFileReadDenyingWrites) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> crc;  // the known value, where there is one
  };
  const std::string check = "123456789";
  const Case cases[] = {
      {"the check string", {check.begin(), check.end()}, 0xCBF43926},
      {"an empty file", {}, 0},
      // Across several blocks, so that each block must continue the one before.
      {"a file of many blocks", data_test::rampBytes(70001, 3), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data_test::writeBytes("QMMCONF.$$$", c.bytes);
    layer.calls.clear();
    const data::ChecksumOutcome out = data::checksumFile(layer, "QMMCONF.$$$");
    ASSERT_EQ(out.result, DosResult::Ok);
    EXPECT_EQ(out.size, c.bytes.size());
    const auto zlib =
        static_cast<std::uint32_t>(::crc32(0, c.bytes.data(), static_cast<uInt>(c.bytes.size())));
    EXPECT_EQ(out.crc, zlib);
    if (c.crc) {
      EXPECT_EQ(out.crc, *c.crc);
    }
    ASSERT_FALSE(layer.calls.empty());
    EXPECT_EQ(layer.calls.front().code, 0x20 | data::kOpenNoLink) << "read, deny write, no link";
    expectNothingLeftOpen();
  }

  EXPECT_EQ(data::checksumFile(layer, "QMMCONF.BAK").result, DosResult::FileNotFound);
  layer.failAfter(Op::Read, DosResult::ReadFault, 2);
  const data::ChecksumOutcome failed = data::checksumFile(layer, "QMMCONF.$$$");
  EXPECT_EQ(failed.result, DosResult::ReadFault);
  EXPECT_EQ(failed.size, 0u);
  expectNothingLeftOpen();
}

// --- Faults ---

enum class Call : std::uint8_t { Start, Mark, End, Remove };

struct FaultCase {
  const char* name;
  Call call;
  void (*inject)(FaultyFileLayer&);
  DosResult result;
  JournalState after;                             // what the journal reads as afterwards
  JournalPhase phase = JournalPhase::Rebuilding;  // and its phase, when it is there
  bool cutShort = false;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class JournalFaultTest : public JournalTest, public testing::WithParamInterface<FaultCase> {};

// A failing call of the file layer is handed back, not swallowed; a failed start leaves no
// journal, and the journal is left as the failure left it, with nothing open.
TEST_P(JournalFaultTest, FailureIsReturned) {
  const FaultCase& c = GetParam();
  if (c.call != Call::Start) {
    ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
  }
  c.inject(layer);
  DosResult result = DosResult::Ok;
  switch (c.call) {
    case Call::Start:
      result = data::startJournal(layer, kStart);
      break;
    case Call::Mark:
      result = data::markJournal(layer, JournalPhase::Rebuilt);
      break;
    case Call::End:
      result = data::endJournal(layer);
      break;
    case Call::Remove:
      result = data::removeJournal(layer);
      break;
  }
  EXPECT_EQ(result, c.result);
  expectNothingLeftOpen();
  const JournalReading reading = data::readJournal(real);
  EXPECT_EQ(reading.state, c.after);
  if (c.after == JournalState::Valid) {
    EXPECT_EQ(reading.journal.phase, c.phase);
    EXPECT_EQ(reading.cutShort, c.cutShort);
  }
}

const FaultCase kFaultCases[] = {
    {"StartCannotList", Call::Start,
     [](FaultyFileLayer& l) { l.failNext(Op::ListDirectory, DosResult::DriveNotReady); },
     DosResult::DriveNotReady, JournalState::Absent},
    {"StartCannotCreate", Call::Start,
     [](FaultyFileLayer& l) { l.failNext(Op::Create, DosResult::AccessDenied); },
     DosResult::AccessDenied, JournalState::Absent},
    {"StartWriteFails", Call::Start,
     [](FaultyFileLayer& l) { l.failNext(Op::Write, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"StartFindsTheDiskFull", Call::Start, [](FaultyFileLayer& l) { l.shortWriteNext(); },
     DosResult::ShortWrite, JournalState::Absent},
    {"StartCommitFails", Call::Start,
     [](FaultyFileLayer& l) { l.failNext(Op::Commit, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"StartCloseFails", Call::Start,
     [](FaultyFileLayer& l) { l.failNext(Op::Close, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"StartDirectoryCommitFails", Call::Start,
     [](FaultyFileLayer& l) { l.failNext(Op::CommitDirectory, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"MarkCannotList", Call::Mark,
     [](FaultyFileLayer& l) { l.failNext(Op::ListDirectory, DosResult::DriveNotReady); },
     DosResult::DriveNotReady, JournalState::Valid},
    {"MarkCannotOpen", Call::Mark,
     [](FaultyFileLayer& l) { l.failNext(Op::Open, DosResult::AccessDenied); },
     DosResult::AccessDenied, JournalState::Valid},
    {"MarkReadFails", Call::Mark,
     [](FaultyFileLayer& l) { l.failNext(Op::Read, DosResult::ReadFault); }, DosResult::ReadFault,
     JournalState::Valid},
    {"MarkWriteFails", Call::Mark,
     [](FaultyFileLayer& l) { l.failNext(Op::Write, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Valid},
    // Half the line reaches the file: a torn line that the reading stops at.
    {"MarkFindsTheDiskFull", Call::Mark, [](FaultyFileLayer& l) { l.shortWriteNext(); },
     DosResult::ShortWrite, JournalState::Valid, JournalPhase::Rebuilding, true},
    // The line was written, but is not known to be on the disk.
    {"MarkCommitFails", Call::Mark,
     [](FaultyFileLayer& l) { l.failNext(Op::Commit, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Valid, JournalPhase::Rebuilt},
    {"MarkCloseFails", Call::Mark,
     [](FaultyFileLayer& l) { l.failNext(Op::Close, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Valid, JournalPhase::Rebuilt},
    // The removal is what ends a change: it is made even when Done could not be written.
    {"EndWriteFails", Call::End,
     [](FaultyFileLayer& l) { l.failNext(Op::Write, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"EndCommitFails", Call::End,
     [](FaultyFileLayer& l) { l.failNext(Op::Commit, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"EndEraseFails", Call::End,
     [](FaultyFileLayer& l) { l.failNext(Op::Erase, DosResult::AccessDenied); },
     DosResult::AccessDenied, JournalState::Valid, JournalPhase::Done},
    {"EndDirectoryCommitFails", Call::End,
     [](FaultyFileLayer& l) { l.failNext(Op::CommitDirectory, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
    {"RemoveCannotList", Call::Remove,
     [](FaultyFileLayer& l) { l.failNext(Op::ListDirectory, DosResult::DriveNotReady); },
     DosResult::DriveNotReady, JournalState::Valid},
    {"RemoveEraseFails", Call::Remove,
     [](FaultyFileLayer& l) { l.failNext(Op::Erase, DosResult::AccessDenied); },
     DosResult::AccessDenied, JournalState::Valid},
    {"RemoveDirectoryCommitFails", Call::Remove,
     [](FaultyFileLayer& l) { l.failNext(Op::CommitDirectory, DosResult::WriteFault); },
     DosResult::WriteFault, JournalState::Absent},
};

INSTANTIATE_TEST_SUITE_P(Faults, JournalFaultTest, testing::ValuesIn(kFaultCases),
                         test_support::ParamName());

// Another process that has the journal open: the append is refused at once, without the
// board's retries (only another torv opens the journal, and the structure hold keeps it
// away), and a reading, which denies nothing, goes on beside any process that denies nothing.
TEST_F(JournalTest, JournalThatAnotherProcessHoldsIsRefusedAtOnce) {
  struct Case {
    std::uint8_t mode;
    JournalState reading;
  };
  const Case cases[] = {
      {0x40, JournalState::Valid},       // reads, denies nothing
      {0x42, JournalState::Valid},       // reads and writes: a reading denies nothing either
      {0x10, JournalState::Unreadable},  // reads, denies all
  };
  ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
  const std::string before = textOf("QMMCONF.JNL");
  for (const Case& c : cases) {
    SCOPED_TRACE("the other process's open mode " + std::to_string(c.mode));
    data_test::NodeProcess other(data_test::nodeHold("QMMCONF.JNL", c.mode));
    ASSERT_TRUE(other.held());
    layer.calls.clear();
    EXPECT_EQ(data::markJournal(layer, JournalPhase::Rebuilt), DosResult::AccessDenied);
    EXPECT_EQ(layer.count(Op::Open), 1);
    EXPECT_EQ(textOf("QMMCONF.JNL"), before);
    const JournalReading reading = read();
    EXPECT_EQ(reading.state, c.reading);
    if (c.reading == JournalState::Unreadable) {
      EXPECT_EQ(reading.result, DosResult::AccessDenied);
    }
  }
}

// --- Power cuts ---

// The power fails at the chosen call that changes the disk (a create, write, commit, erase or
// commit of the directory): that call and every later one reach nothing. A file keeps what
// it held at its last commit and half of what was written to it since; a name made or erased
// since the directory's last commit is lost, so an erased file comes back as it was at its
// last commit.
class PowerCutLayer final : public test_support::ForwardingFileLayer {
 public:
  struct Cut {};

  template <typename Create>
  data::OpenOutcome made(const std::string& path, Create create) {
    step();
    const data::OpenOutcome out = create();
    if (out.result == DosResult::Ok) {
      paths_[out.handle] = path;
      committed_[path] = "";
      newNames_.insert(path);
    }
    return out;
  }

  PowerCutLayer(data::FileLayer& inner, int cutAt) : ForwardingFileLayer(inner), cutAt_(cutAt) {}

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override {
    if (dead_) {
      return {DosResult::DriveNotReady, data::kNoHandle};
    }
    const data::OpenOutcome out = ForwardingFileLayer::open(path, openMode);
    if (out.result == DosResult::Ok) {
      paths_[out.handle] = path;
      // A file from before the run is on the disk as it is.
      if (!committed_.contains(path)) {
        committed_[path] = textOf(path);
      }
    }
    return out;
  }
  data::OpenOutcome create(const std::string& path) override {
    return made(path, [&] { return ForwardingFileLayer::create(path); });
  }
  data::OpenOutcome createNew(const std::string& path) override {
    return made(path, [&] { return ForwardingFileLayer::createNew(path); });
  }
  data::TransferOutcome readAt(data::FileHandle h, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
    if (dead_) {
      return {DosResult::DriveNotReady, 0};
    }
    return ForwardingFileLayer::readAt(h, offset, buffer);
  }
  data::TransferOutcome writeAt(data::FileHandle h, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override {
    step();
    return ForwardingFileLayer::writeAt(h, offset, bytes);
  }
  data::DosResult commit(data::FileHandle h) override {
    step();
    const DosResult result = ForwardingFileLayer::commit(h);
    if (result == DosResult::Ok) {
      committed_[paths_[h]] = textOf(paths_[h]);
    }
    return result;
  }
  // A close puts nothing on the disk; it always reaches the real layer, so that nothing stays
  // open after the cut.
  data::DosResult close(data::FileHandle h) override { return ForwardingFileLayer::close(h); }
  data::DosResult erase(const std::string& path) override {
    step();
    const bool wasNew = newNames_.contains(path);
    const std::string bytes = committed_.contains(path) ? committed_[path]
                              : fs::exists(path)        ? textOf(path)
                                                        : std::string();
    const DosResult result = ForwardingFileLayer::erase(path);
    if (result == DosResult::Ok) {
      committed_.erase(path);
      newNames_.erase(path);
      if (!wasNew) {
        erased_[path] = bytes;
      }
    }
    return result;
  }
  // The new name holds what the old one held; until the directory's commit a cut gives the
  // replaced file back as it was at its last commit, and the old name is lost with it.
  data::DosResult replace(const std::string& from, const std::string& to) override {
    step();
    const std::string before = committed_.contains(to) ? committed_[to] : textOf(to);
    const DosResult result = ForwardingFileLayer::replace(from, to);
    if (result == DosResult::Ok) {
      committed_[to] = committed_[from];
      committed_.erase(from);
      newNames_.erase(from);
      if (!replaced_.contains(to)) {
        replaced_[to] = before;
      }
    }
    return result;
  }
  data::DosResult commitDirectory(const std::string& path) override {
    step();
    const DosResult result = ForwardingFileLayer::commitDirectory(path);
    if (result == DosResult::Ok) {
      newNames_.clear();
      erased_.clear();
      replaced_.clear();
    }
    return result;
  }
  data::ListingOutcome listDirectory(const std::string& path) override {
    if (dead_) {
      return {DosResult::DriveNotReady, {}};
    }
    return ForwardingFileLayer::listDirectory(path);
  }

 private:
  // Counts a call that changes the disk, and cuts the power at the chosen one.
  void step() {
    if (++steps_ != cutAt_) {
      return;
    }
    dead_ = true;
    for (const auto& [path, bytes] : committed_) {
      if (newNames_.contains(path) || !fs::exists(path)) {
        continue;
      }
      const std::string now = textOf(path);
      std::string kept = bytes;
      if (now.starts_with(bytes)) {
        kept += now.substr(bytes.size(), (now.size() - bytes.size()) / 2);
      }
      writeText(path, kept);
    }
    for (const std::string& path : newNames_) {
      fs::remove(path);
    }
    for (const auto& [path, bytes] : erased_) {
      writeText(path, bytes);
    }
    for (const auto& [path, bytes] : replaced_) {
      writeText(path, bytes);
    }
    throw Cut{};
  }

  int cutAt_;
  int steps_ = 0;
  bool dead_ = false;
  std::map<data::FileHandle, std::string> paths_;
  std::map<std::string, std::string> committed_;
  std::set<std::string> newNames_;
  std::map<std::string, std::string> erased_;
  std::map<std::string, std::string> replaced_;
};

// A whole change's journal with the power cut at every step: until the start has returned
// there is no journal to act on; after it, the journal reads at least the last phase that a
// mark returned, never more than the one being written, with its steps; once the end has
// returned it is gone. Whatever the cut left can be removed and a new journal started.
TEST_F(JournalTest, PowerCutAtAnyStepLeavesWhatTheReturnedCallsPromised) {
  int cuts = 0;
  for (int cutAt = 1;; ++cutAt) {
    SCOPED_TRACE("cut at step " + std::to_string(cutAt));
    bool started = false;
    bool ended = false;
    JournalPhase returned = JournalPhase::Rebuilding;
    JournalPhase writing = JournalPhase::Rebuilding;
    bool finished = false;
    {
      data::PosixFileLayer posix;
      PowerCutLayer power(posix, cutAt);
      try {
        ASSERT_EQ(data::startJournal(power, kStart), DosResult::Ok);
        started = true;
        writing = JournalPhase::Rebuilt;
        ASSERT_EQ(data::markJournal(power, JournalPhase::Rebuilt), DosResult::Ok);
        returned = JournalPhase::Rebuilt;
        writing = JournalPhase::Renaming;
        ASSERT_EQ(data::markJournal(power, JournalPhase::Renaming, kSteps), DosResult::Ok);
        returned = JournalPhase::Renaming;
        writing = JournalPhase::Done;
        ASSERT_EQ(data::endJournal(power), DosResult::Ok);
        ended = true;
        finished = true;
      } catch (const PowerCutLayer::Cut&) {
        ++cuts;
      }
    }
    const JournalReading reading = data::readJournal(real);
    if (!started) {
      EXPECT_TRUE(reading.state == JournalState::Absent ||
                  reading.state == JournalState::Unstarted);
    } else if (ended) {
      EXPECT_EQ(reading.state, JournalState::Absent);
    } else {
      ASSERT_EQ(reading.state, JournalState::Valid);
      EXPECT_EQ(reading.journal.start, kStart);
      EXPECT_GE(reading.journal.phase, returned);
      EXPECT_LE(reading.journal.phase, writing);
      EXPECT_EQ(reading.journal.steps, reading.journal.phase >= JournalPhase::Renaming
                                           ? kSteps
                                           : std::vector<JournalStep>{});
    }
    ASSERT_EQ(data::removeJournal(real), DosResult::Ok);
    ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
    ASSERT_EQ(data::removeJournal(real), DosResult::Ok);
    if (finished) {
      break;
    }
  }
  // create, write, commit, directory; write, commit; write, commit; write, commit, erase,
  // directory: a cut before each of them.
  EXPECT_EQ(cuts, 12);
}

// A put-back's journal takes the place of the change's in one rename: with the power cut at
// every step of the restart there is one whole journal, the change's at its last phase or the
// put-back's, never none; once the restart has returned, the put-back's.
TEST_F(JournalTest, ARestartLeavesOneWholeJournalAtEveryPowerCut) {
  JournalStart putBack = kStart;
  putBack.renames = false;
  int cuts = 0;
  for (int cutAt = 1;; ++cutAt) {
    SCOPED_TRACE("cut at step " + std::to_string(cutAt));
    ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
    ASSERT_EQ(data::markJournal(real, JournalPhase::Rebuilt), DosResult::Ok);
    bool restarted = false;
    {
      data::PosixFileLayer posix;
      PowerCutLayer power(posix, cutAt);
      try {
        ASSERT_EQ(data::restartJournal(power, putBack), DosResult::Ok);
        restarted = true;
      } catch (const PowerCutLayer::Cut&) {
        ++cuts;
      }
    }
    const JournalReading reading = read();
    ASSERT_EQ(reading.state, JournalState::Valid);
    EXPECT_FALSE(reading.cutShort);
    const bool old =
        reading.journal.start == kStart && reading.journal.phase == JournalPhase::Rebuilt;
    const bool fresh =
        reading.journal.start == putBack && reading.journal.phase == JournalPhase::Rebuilding;
    EXPECT_TRUE(restarted ? fresh : old || fresh);
    ASSERT_EQ(data::removeJournal(real), DosResult::Ok);
    std::error_code ignored;
    fs::remove(data::kJournalReplacementName, ignored);
    if (restarted) {
      break;
    }
  }
  // the erase of a leftover, create, write, commit, rename, directory: a cut before each.
  EXPECT_EQ(cuts, 6);
}

// What stands at the replacement's name before a restart is no journal and goes, without its
// target being touched when it is a link; a restart that fails before its rename leaves the
// journal as it was, and nothing at the replacement's name.
TEST_F(JournalTest, ARestartClearsItsOwnNameAndAFailureLeavesTheJournal) {
  JournalStart putBack = kStart;
  putBack.renames = false;
  writeText("elsewhere", "not torv's");
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
    ASSERT_EQ(data::markJournal(real, JournalPhase::Rebuilt), DosResult::Ok);
    if (link) {
      fs::create_symlink("elsewhere", data::kJournalReplacementName);
    } else {
      writeText(data::kJournalReplacementName, "left by a restart cut short");
    }
    ASSERT_EQ(data::restartJournal(layer, putBack), DosResult::Ok);
    EXPECT_EQ(read().journal.start, putBack);
    EXPECT_FALSE(fs::exists(fs::symlink_status(data::kJournalReplacementName)));
    EXPECT_EQ(textOf("elsewhere"), "not torv's");
    ASSERT_EQ(data::removeJournal(real), DosResult::Ok);
  }
  for (const Op failing : {Op::Create, Op::Write, Op::Commit, Op::Rename}) {
    SCOPED_TRACE(static_cast<int>(failing));
    ASSERT_EQ(data::startJournal(real, kStart), DosResult::Ok);
    ASSERT_EQ(data::markJournal(real, JournalPhase::Rebuilt), DosResult::Ok);
    FaultyFileLayer faulty{real};
    faulty.failNext(failing, DosResult::WriteFault);
    EXPECT_EQ(data::restartJournal(faulty, putBack), DosResult::WriteFault);
    const JournalReading reading = read();
    EXPECT_EQ(reading.journal.start, kStart);
    EXPECT_EQ(reading.journal.phase, JournalPhase::Rebuilt);
    EXPECT_FALSE(fs::exists(fs::symlink_status(data::kJournalReplacementName)));
    ASSERT_EQ(data::removeJournal(real), DosResult::Ok);
  }
  // With no journal there is nothing to restart.
  EXPECT_EQ(data::restartJournal(layer, putBack), DosResult::FileNotFound);
  EXPECT_FALSE(fs::exists(fs::symlink_status(data::kJournalReplacementName)));
}

}  // namespace
