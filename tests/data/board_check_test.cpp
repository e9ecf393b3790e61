// The board's health checks on hand-made bytes and names: which record bytes, file sizes,
// message-base names and working copies are findings, which are information, and which pass.
#include "data/safety/board_check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/param_name.h"

namespace {

using data::CheckReport;
using data::Finding;
using data::Flag;
using data::Information;

// A record with nothing wrong in it: a short description, every flag 0 or 1, and bytes beyond
// the fields that would look like damage if the checks read them.
data::RecordBytes soundRecord() {
  data::RecordBytes bytes{};
  // Start from 0xEE everywhere, then set the bytes the checks look at. A check that strayed to
  // another offset would read 238, which is neither 0, 1 nor 255 as a flag and is far over 40 as a
  // length, so the Sound case would fail.
  bytes.fill(0xEE);
  bytes[0] = 20;
  bytes[1] = 0;
  bytes[2] = 1;   // Net-Mail
  // The length alone decides how much of the text counts: with 12 here, the 0xEE filler that
  // follows must not be reported.
  bytes[3] = 12;  // description length; 0xEE behind it, as an older text leaves
  bytes[44] = 0;  // Access-Equal
  bytes[45] = 1;  // All-Public
  bytes[46] = 0;  // User-Deletion
  bytes[47] = 1;  // Pack-Backup
  bytes[48] = 90;
  bytes[49] = 0;
  return bytes;
}

// One damaged record, described by its differences from soundRecord, so a case names just the
// bytes it is about. Both expected lists are compared whole and in order: an extra, missing or
// reordered entry fails the case.
struct RecordCase {
  const char* name;
  std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // offset, value over soundRecord
  std::vector<Finding> findings;
  std::vector<Information> information;
};

// Shown by name when a case fails.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.name;
}

class ConferenceRecordCheck : public testing::TestWithParam<RecordCase> {};

// Each case gets a new record and a new report, so nothing carries over from one case to the next.
TEST_P(ConferenceRecordCheck, FindsWhatIsOutOfRange) {
  const RecordCase& c = GetParam();
  data::RecordBytes bytes = soundRecord();
  for (const auto& [offset, value] : c.bytes) {
    // Nothing checks the offset here, so a new case must keep it within the record; 127 is the
    // highest one used. Pairs are applied in list order, and a later one wins at the same offset.
    bytes[offset] = value;
  }
  CheckReport report;
  // The 12 is the conference number. It comes back as the first value of each expected finding, so
  // changing it means changing the cases too.
  data::checkConferenceRecord(12, bytes, report);
  EXPECT_EQ(report.findings, c.findings);
  EXPECT_EQ(report.information, c.information);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConferenceRecordCheck,
    testing::Values(
        RecordCase{"Sound", {}, {}, {}}, RecordCase{"FortyCharacters", {{3, 40}}, {}, {}},
        RecordCase{"EmptyDescription", {{3, 0}}, {}, {}},
        RecordCase{"FortyOne", {{3, 41}}, {data::LongDescription{12, 41}}, {}},
        RecordCase{"LengthByteFull", {{3, 255}}, {data::LongDescription{12, 255}}, {}},
        RecordCase{"NetMailTwo", {{2, 2}}, {data::FlagValue{12, Flag::NetMail, 2}}, {}},
        RecordCase{"AccessEqual", {{44, 7}}, {data::FlagValue{12, Flag::AccessEqual, 7}}, {}},
        RecordCase{"AllPublic", {{45, 128}}, {data::FlagValue{12, Flag::AllPublic, 128}}, {}},
        RecordCase{"UserDeletion", {{46, 254}}, {data::FlagValue{12, Flag::UserDeletion, 254}}, {}},
        RecordCase{"PackBackup", {{47, 3}}, {data::FlagValue{12, Flag::PackBackup, 3}}, {}},
        RecordCase{"OtherToolsOn", {{44, 255}}, {}, {data::OtherToolsFlag{12, Flag::AccessEqual}}},
        // Bytes just outside the flags are no flags.
        RecordCase{"NeighboursOfTheFlags", {{1, 9}, {43, 9}, {48, 9}, {127, 9}}, {}, {}},
        RecordCase{"EverythingAtOnce",
                   {{3, 57}, {2, 9}, {47, 255}, {46, 2}},
                   {data::LongDescription{12, 57}, data::FlagValue{12, Flag::NetMail, 9},
                    data::FlagValue{12, Flag::UserDeletion, 2}},
                   {data::OtherToolsFlag{12, Flag::PackBackup}}}),
    test_support::ParamName());

// Sizes are judged in records of 128 bytes, and 256 records are the most that pass. 300 bytes are
// 2 whole records and 44 left over. With 257 * 128 + 127 both faults show, the leftover first, and
// the 127 bytes are not counted as a further conference.
TEST(ConferenceFileSizeCheck, FindsLeftoverBytesAndTooManyConferences) {
  struct Case {
    std::uint64_t bytes;
    std::vector<Finding> findings;
  };
  const Case cases[] = {
      {0, {}},
      {12 * 128, {}},
      {256 * 128, {}},
      {300, {data::LeftoverBytes{2, 44}}},
      {1, {data::LeftoverBytes{0, 1}}},
      {257 * 128, {data::TooManyConferences{257}}},
      {257 * 128 + 127, {data::LeftoverBytes{257, 127}, data::TooManyConferences{257}}},
  };
  for (const Case& c : cases) {
    CheckReport report;
    data::checkConferenceFileSize(c.bytes, report);
    EXPECT_EQ(report.findings, c.findings) << c.bytes << " bytes";
    // A size yields findings or nothing; an information entry here would be an error even where
    // the findings match.
    EXPECT_TRUE(report.information.empty());
  }
}

// The accepted numbers run from 1 to 32767, written with two digits below 10 and without leading
// zeros from 10 on. The extension must be one of the four and must end the name. The missing-file
// and stray-file checks depend on this: a name without a number belongs to no conference.
TEST(MessageFileNumber, TakesOnlyTheProgramsOwnNamesInAnyCase) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"QMMSG01.DAT", 1},
      {"qmmsg09.idx", 9},
      {"QmMsG10.Lmr", 10},
      {"QMMSG256.PTR", 256},
      {"QMMSG999.DAT", 999},
      {"QMMSG32767.DAT", 32767},
      {"QMMSG1.DAT", std::nullopt},  // the program writes one leading zero below 10
      {"QMMSG001.DAT", std::nullopt},
      {"QMMSG010.DAT", std::nullopt},
      {"QMMSG00.DAT", std::nullopt},  // no conference 0
      {"QMMSG32768.DAT", std::nullopt},
      {"QMMSG123456.DAT", std::nullopt},
      {"QMMSG.DAT", std::nullopt},
      {"QMMSG01.TXT", std::nullopt},
      {"QMMSG01.DAT.OLD", std::nullopt},
      {"QMMSG01DAT", std::nullopt},
      {"QMMSG-1.DAT", std::nullopt},
      {"XQMMSG01.DAT", std::nullopt},
      {"QMMCONF.DAT", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, number] : cases) {
    // The optional is compared as a whole, so a refused name must give no value at all, not a 0.
    EXPECT_EQ(data::messageFileNumber(name), number) << name;
  }
}

// The listing of a healthy board: four files for each conference from 1 up, in upper case, all
// marked as files. The cases below damage it through with, without and lowered. For 0 conferences
// it is empty.
std::vector<data::ListedName> completeSet(int conferences) {
  std::vector<data::ListedName> entries;
  for (int n = 1; n <= conferences; ++n) {
    for (const char* extension : {".DAT", ".IDX", ".LMR", ".PTR"}) {
      // The zero is added up to 9 only: 9 gives QMMSG09.DAT, 10 gives QMMSG10.DAT and 300 gives
      // QMMSG300.DAT, the same spelling messageFileNumber accepts.
      entries.push_back({(n <= 9 ? "QMMSG0" : "QMMSG") + std::to_string(n) + extension, true});
    }
  }
  return entries;
}

struct NamesCase {
  const char* name;
  std::vector<data::ListedName> entries;
  std::uint64_t conferences;
  std::vector<Finding> findings;
  std::vector<Information> information = {};
};

// Shown by name when a case fails.
void PrintTo(const NamesCase& c, std::ostream* os) {
  *os << c.name;
}

class MessageFilesCheck : public testing::TestWithParam<NamesCase> {};

TEST_P(MessageFilesCheck, FindsMissingStrayAndDoubledNames) {
  const NamesCase& c = GetParam();
  CheckReport report;
  data::checkMessageFiles(c.entries, c.conferences, report);
  EXPECT_EQ(report.findings, c.findings);
  EXPECT_EQ(report.information, c.information);
}

// Appends without looking for the name first. To change an entry, take it out with without before
// adding it again, as NotAFile does; otherwise the listing holds both.
std::vector<data::ListedName> with(std::vector<data::ListedName> entries,
                                   const std::vector<data::ListedName>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

std::vector<data::ListedName> without(std::vector<data::ListedName> entries, const char* name) {
  // The comparison is exact, case included, and a name that is not there removes nothing without
  // any notice. A misspelt name would leave the set complete and the case would test something
  // else.
  std::erase_if(entries, [&](const data::ListedName& entry) { return entry.name == name; });
  return entries;
}

std::vector<data::ListedName> lowered(std::vector<data::ListedName> entries) {
  for (data::ListedName& entry : entries) {
    for (char& c : entry.name) {
      // The step through unsigned char is needed because tolower is undefined for negative values
      // other than EOF, which a plain char can hold.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFilesCheck,
    testing::Values(
        NamesCase{
            "Complete", with(completeSet(3), {{"README.TXT", true}, {"QMMSG1.DAT", true}}), 3, {}},
        NamesCase{"CompleteInLowerCase", lowered(completeSet(12)), 12, {}},
        NamesCase{"NoConferences", {{"NOTES", true}}, 0, {}},
        NamesCase{"OneMissing",
                  without(completeSet(12), "QMMSG12.IDX"),
                  12,
                  {data::MissingMessageFile{12, "QMMSG12.IDX"}}},
        // A conference with none of its files has none yet, as after an add: no fault.
        NamesCase{"AllOfOneMissing",
                  without(without(without(without(completeSet(2), "QMMSG02.DAT"), "QMMSG02.IDX"),
                                  "QMMSG02.LMR"),
                          "QMMSG02.PTR"),
                  2,
                  {},
                  {data::NoMessageFilesYet{2}}},
        NamesCase{"AddedAfterTheLast",
                  completeSet(12),
                  14,
                  {},
                  {data::NoMessageFilesYet{13}, data::NoMessageFilesYet{14}}},
        NamesCase{"NoneOfAny", {}, 2, {}, {data::NoMessageFilesYet{1}, data::NoMessageFilesYet{2}}},
        // Part of a set is what a fault leaves: each file that is missing is a finding.
        NamesCase{
            "ThreeOfOneMissing",
            without(without(without(completeSet(2), "QMMSG02.DAT"), "QMMSG02.IDX"), "QMMSG02.PTR"),
            2,
            {data::MissingMessageFile{2, "QMMSG02.DAT"}, data::MissingMessageFile{2, "QMMSG02.IDX"},
             data::MissingMessageFile{2, "QMMSG02.PTR"}}},
        // A name that is there as something else than a file is no new conference's.
        NamesCase{
            "OnlyADirectoryOfItsNames",
            with(completeSet(1), {{"qmmsg02.lmr", false}}),
            2,
            {data::MissingMessageFile{2, "QMMSG02.DAT"}, data::MissingMessageFile{2, "QMMSG02.IDX"},
             data::MissingMessageFile{2, "QMMSG02.LMR"},
             data::MissingMessageFile{2, "QMMSG02.PTR"}}},
        // A directory (or a dangling link) under the name is no message file.
        NamesCase{"NotAFile",
                  with(without(completeSet(1), "QMMSG01.LMR"), {{"QMMSG01.LMR", false}}),
                  1,
                  {data::MissingMessageFile{1, "QMMSG01.LMR"}}},
        NamesCase{"AboveTheLast",
                  with(completeSet(12),
                       {{"qmmsg13.ptr", true}, {"QMMSG13.DAT", true}, {"QMMSG200.IDX", false}}),
                  12,
                  {data::MessageFileWithoutConference{"QMMSG13.DAT", 13},
                   data::MessageFileWithoutConference{"qmmsg13.ptr", 13},
                   data::MessageFileWithoutConference{"QMMSG200.IDX", 200}}},
        NamesCase{"EverythingAboveAnEmptyFile",
                  completeSet(1),
                  0,
                  {data::MessageFileWithoutConference{"QMMSG01.DAT", 1},
                   data::MessageFileWithoutConference{"QMMSG01.IDX", 1},
                   data::MessageFileWithoutConference{"QMMSG01.LMR", 1},
                   data::MessageFileWithoutConference{"QMMSG01.PTR", 1}}},
        NamesCase{"TwoCases",
                  with(completeSet(3), {{"qmmsg03.dat", true}, {"QmMsG03.Dat", true}}),
                  3,
                  {data::NamesInTwoCases{{"QMMSG03.DAT", "QmMsG03.Dat", "qmmsg03.dat"}}}},
        // A name in two cases counts as there if either is a file.
        NamesCase{"TwoCasesOneAFile",
                  with(without(completeSet(1), "QMMSG01.DAT"),
                       {{"QMMSG01.DAT", false}, {"qmmsg01.dat", true}}),
                  1,
                  {data::NamesInTwoCases{{"QMMSG01.DAT", "qmmsg01.dat"}}}},
        NamesCase{"TwoCasesAboveTheLast",
                  with(completeSet(1), {{"qmmsg02.idx", true}, {"QMMSG02.IDX", true}}),
                  1,
                  {data::MessageFileWithoutConference{"QMMSG02.IDX", 2},
                   data::MessageFileWithoutConference{"qmmsg02.idx", 2},
                   data::NamesInTwoCases{{"QMMSG02.IDX", "qmmsg02.idx"}}}}),
    test_support::ParamName());

// 300 is above the 256 conferences that the size check lets pass, yet the names are still looked
// up to the end. The missing file is the very last of the set, so a search that stopped early
// would find nothing.
TEST(MessageFilesCheck, LooksForEveryConferenceOfALargeFile) {
  CheckReport report;
  data::checkMessageFiles(without(completeSet(300), "QMMSG300.PTR"), 300, report);
  // The parentheses around the vector keep the macro from splitting its argument at the comma
  // inside the braces.
  EXPECT_EQ(report.findings, (std::vector<Finding>{data::MissingMessageFile{300, "QMMSG300.PTR"}}));
}

// Only names in the second list matter: EDIT.LST is there in two cases but is not asked for.
// QMMCONF.$$$ is asked for but has one spelling, so it passes. The spellings within a finding are
// sorted, although the lower-case qmmconf.dat is listed first.
TEST(HomeNamesCheck, FindsTheBoardsFilesInMoreThanOneCase) {
  CheckReport report;
  data::checkHomeNames({"qmmconf.dat", "QMMCONF.DAT", "QMNODE.DAT", "qmmconf.$$$", "EDIT.LST",
                        "edit.lst", "QmNode.Dat"},
                       {"QMMCONF.DAT", "QMMCONF.$$$", "QMNODE.DAT"}, report);
  EXPECT_EQ(report.findings,
            (std::vector<Finding>{data::NamesInTwoCases{{"QMMCONF.DAT", "qmmconf.dat"}},
                                  data::NamesInTwoCases{{"QMNODE.DAT", "QmNode.Dat"}}}));
}

// Each record is 128 copies of one value, counting up from first, so records can be told apart and
// a shifted one is noticed. records(3) holds 1, 2, 3; records(12, 2) holds 2 to 13, which is
// records(13) without its first record.
std::vector<std::uint8_t> records(int count, std::uint8_t first = 1) {
  std::vector<std::uint8_t> bytes;
  for (int r = 0; r < count; ++r) {
    bytes.insert(bytes.end(), 128, static_cast<std::uint8_t>(first + r));
  }
  return bytes;
}

std::vector<std::uint8_t> withByte(std::vector<std::uint8_t> bytes, std::size_t at,
                                   std::uint8_t value) {
  // Not bounds-checked: the position must lie inside the bytes given.
  bytes[at] = value;
  return bytes;
}

// Bytes behind the whole records, as a damaged file has them.
std::vector<std::uint8_t> withLeftover(std::vector<std::uint8_t> bytes, std::size_t count) {
  bytes.insert(bytes.end(), count, 0);
  return bytes;
}

std::vector<std::uint8_t> firstBytes(std::vector<std::uint8_t> bytes, std::size_t count) {
  // A count above the size would lengthen the bytes with zeros instead of cutting them.
  bytes.resize(count);
  return bytes;
}

// The two files as a command may have left them, with the verdict on the pair. In these cases that
// is either one finding or one piece of information, never both.
struct CopyCase {
  const char* name;
  std::vector<std::uint8_t> conferenceFile;
  std::vector<std::uint8_t> workingCopy;
  std::vector<Finding> findings;
  std::vector<Information> information;
};

// Shown by name when a case fails.
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

class WorkingCopyCompare : public testing::TestWithParam<CopyCase> {};

TEST_P(WorkingCopyCompare, TellsFinishedCommandsFromOthers) {
  const CopyCase& c = GetParam();
  CheckReport report;
  // The order of the two files matters: shorter and longer are said of the working copy. Swapped,
  // AfterAnInsert would look like a delete.
  data::compareWorkingCopy(c.conferenceFile, c.workingCopy, report);
  EXPECT_EQ(report.findings, c.findings);
  EXPECT_EQ(report.information, c.information);
}

using data::WorkingCopy;
using data::WorkingCopyOther;
using data::WorkingCopyState;

// One record more or less passes as a finished insert or delete when the other records match: 13
// against 12 gives OneRecordShorter, 11 against 12 OneRecordLonger. Otherwise WorkingCopyOther
// gives the copy's size, then the conference file's: 10 and 12 records are 1280 and 1536. Its
// third value is 1 where the sizes agree and one byte differs, and 0 where the sizes differ. Byte
// 5 * 128 + 127 is the last of the sixth record, and byte 390 lies in the leftover, which starts
// at 384, so both ends must be compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkingCopyCompare,
    testing::Values(
        CopyCase{"Equal", records(12), records(12), {}, {WorkingCopy{WorkingCopyState::Equal}}},
        CopyCase{"BothEmpty", {}, {}, {}, {WorkingCopy{WorkingCopyState::Equal}}},
        CopyCase{"AfterAnInsert",
                 records(13),
                 records(12, 2),
                 {},
                 {WorkingCopy{WorkingCopyState::OneRecordShorter}}},
        CopyCase{"AfterTheFirstInsert",
                 records(1),
                 {},
                 {},
                 {WorkingCopy{WorkingCopyState::OneRecordShorter}}},
        CopyCase{"AfterADelete",
                 records(11),
                 records(12),
                 {},
                 {WorkingCopy{WorkingCopyState::OneRecordLonger}}},
        CopyCase{"SameSizeOneByteApart",
                 records(12),
                 withByte(records(12), 5 * 128 + 127, 0),
                 {WorkingCopyOther{1536, 1536, 1}},
                 {}},
        CopyCase{"SameSizeApartInTheLeftover",
                 withByte(withLeftover(records(3), 10), 390, 9),
                 withLeftover(records(3), 10),
                 {WorkingCopyOther{394, 394, 1}},
                 {}},
        CopyCase{
            "TwoRecordsShorter", records(12), records(10), {WorkingCopyOther{1280, 1536, 0}}, {}},
        CopyCase{"CutInARecord",
                 records(12),
                 firstBytes(records(12), 700),
                 {WorkingCopyOther{700, 1536, 0}},
                 {}}),
    test_support::ParamName());

}  // namespace
