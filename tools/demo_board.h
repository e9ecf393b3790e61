// The demo board: a Quillmar board's conference file, node file, who's-on
// file and message bases laid out under one directory that stands for drive
// C:, for trying the program by hand and as the fixture of tests.
//
// Layout under DIR (with the default options):
//   DIR/                            the root of drive C: (TORV_DRIVE_C=DIR)
//   DIR/QUILLMAR/                   the board's home: start torv here
//   DIR/QUILLMAR/QMMCONF.DAT        one 128-byte record per conference
//   DIR/QUILLMAR/QMNODE.DAT         256 bytes naming the two directories below
//                                   (C:\QUILLMAR\NODES\ and C:\QUILLMAR\MSGS\ in it)
//   DIR/QUILLMAR/NODES/QMWHOSON.DAT one 6-byte record per node, all idle
//   DIR/QUILLMAR/MSGS/QMMSGnn.DAT, .IDX, .LMR, .PTR for every conference
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/board/conference_record.h"

namespace fixtures {

inline constexpr int kMaxConferences = 256;
inline constexpr std::size_t kNodeRecordSize = 256;
inline constexpr std::size_t kWhosOnRecordSize = 6;
inline constexpr std::string_view kMessageExtensions[] = {".DAT", ".IDX", ".LMR", ".PTR"};

enum class NameCase { Upper, Lower };

// One message-base file to leave out; an empty extension leaves out all four
// of the conference.
struct MessageFileId {
  int conference = 1;
  std::string extension;
};

struct DemoBoardOptions {
  int conferences = 12;  // 0..256 records, and message files for each of them
  bool conferenceFile = true;
  // Written as QMMCONF.DAT byte for byte instead of the demo records.
  std::optional<std::string> conferenceFileBytes;

  bool nodeFile = true;
  // The directory texts written into QMNODE.DAT, as DOS paths. The generator
  // makes the directories they name under the drive root (drive C: only; a
  // path on another drive names nothing it can make).
  std::string whosOnDir = "C:\\QUILLMAR\\NODES\\";
  std::string messageDir = "C:\\QUILLMAR\\MSGS\\";
  std::optional<std::string> nodeFileBytes;  // written as QMNODE.DAT instead

  bool whosOnFile = true;
  int nodes = 4;                               // records in QMWHOSON.DAT
  std::vector<int> callersOn;                  // 1-based nodes with a caller on; the others idle
  std::optional<std::string> whosOnFileBytes;  // written as QMWHOSON.DAT instead

  std::vector<MessageFileId> missingMessageFiles;

  // QMMCONF.DAT and QMNODE.DAT.
  NameCase homeFileNames = NameCase::Upper;
  // The board's directories (home included), QMWHOSON.DAT and the message
  // files; the texts in QMNODE.DAT keep their own case.
  NameCase boardNames = NameCase::Upper;
};

// Where everything went.
struct DemoBoard {
  std::filesystem::path driveRoot;       // absolute; the directory for TORV_DRIVE_C
  std::filesystem::path home;            // the current directory to start torv in
  std::filesystem::path conferenceFile;  // empty when not made
  std::filesystem::path nodeFile;        // empty when not made
  std::filesystem::path whosOnFile;      // empty when not made or not on drive C:
  std::filesystem::path messageDir;      // empty when not on drive C:
  // The records QMMCONF.DAT holds (its whole records when given as bytes).
  std::vector<data::ConferenceRecord> conferences;
  NameCase boardNames = NameCase::Upper;

  // "TORV_DRIVE_C=" and the drive root.
  std::string environmentLine() const;
  // Where the message file of a conference is in this layout.
  std::filesystem::path messageFile(int conference, std::string_view extension) const;
};

// Lays out a board under dir, which is made when missing; files already there
// with the same names are replaced. Throws std::invalid_argument for options
// out of range and std::runtime_error when a file cannot be written.
DemoBoard makeDemoBoard(const std::filesystem::path& dir, const DemoBoardOptions& options = {});

// Record number 1..256 of the demo conference file. The first twelve are
// hand-written; every record differs from every other in its description, its
// fields and its uninterpreted bytes.
data::ConferenceRecord demoConference(int number);
std::vector<data::ConferenceRecord> demoConferences(int count);
// The whole conference file for count demo records.
std::string demoConferenceFileBytes(int count);

// "QMMSG", the number with a leading 0 when it is 9 or less, the extension.
std::string messageFileName(int conference, std::string_view extension,
                            NameCase nameCase = NameCase::Upper);
// The bytes of a demo message file: a header line naming the file, its
// conference and extension, then a few hundred bytes that differ per
// conference and extension, so that a moved file shows where it came from.
std::string demoMessageFileContents(int conference, std::string_view extension);

// QMNODE.DAT's 256 bytes with the two directory texts.
std::string nodeFileBytes(std::string_view whosOnDir, std::string_view messageDir);
// QMWHOSON.DAT for nodes records; a caller on node n has CallerStatus n - 1
// (so node 1 shows the edge value 0), an idle node -1.
std::string whosOnFileBytes(int nodes, const std::vector<int>& callersOn);

}  // namespace fixtures
