// torv --list and torv --list N: the conferences as plain lines on standard output, one line
// each or one conference in full, read as a node reads them and never changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "data/board/conference_record.h"
#include "data/platform/clock.h"
#include "data/platform/file_layer.h"

namespace shell {

inline constexpr const char* kListWord = "--list";

// The listing's exit codes.
inline constexpr int kListDone = 0;
inline constexpr int kListFailed =
    1;  // no such conference, a file that could not be read, a misuse

// What a number that names no conference of a file of `count` conferences is told, without
// "torv: " and the line end: "no conference 99; QMMCONF.DAT holds conferences 1 to 12". The
// listing and the command-line edit say it alike.
std::string noConferenceText(const std::string& number, std::uint64_t count);

// Whether the command line asks for the listing: --list as its first word, like a command.
bool isListCommand(const std::vector<std::string>& arguments);

// The description as the screen shows it, in UTF-8: the code page 437 characters its length
// byte covers, never more than the 40 the field holds.
std::string descriptionText(const data::ConferenceRecord& record);

// The listing without line ends: a header, then one line per conference numbered from 1. The
// columns are separated by at least two blanks (so `awk -F '  +'` splits them, as long as no
// description holds two blanks in a row), the description padded to 40 characters:
//   No.  Description  ...  Security  Purge  NET  ACC  PUB  DEL  BAK
//   1    Main Board  ...          0     90  no   no   yes  yes  yes
// A flag is "yes" for any byte but 0, as the record screen shows it.
std::vector<std::string> listingLines(const std::vector<data::ConferenceRecord>& records);

// One conference in full, without line ends: the record screen's title and field lines, the
// length byte, then the bytes that torv does not interpret in hex, 16 to a line, each line
// starting with the record offset of its first byte (in decimal).
std::vector<std::string> conferenceLines(const data::ConferenceRecord& record, std::uint64_t number,
                                         std::uint64_t conferenceCount);

// The whole command, for the board in the current directory: `--list` alone lists every
// conference, `--list N` shows conference N. Further words and an N that is not a number are
// refused before anything is opened. QMMCONF.DAT is opened read-only denying nothing, and an
// open or a record read that a node refuses is tried again for ten seconds (on `clock`). What
// is listed goes to `out`, complaints to `err`; gives kListDone or kListFailed. While an insert
// or delete is interrupted, `err` says so first, and the file is listed as it is.
int runListCommand(const std::vector<std::string>& arguments, data::FileLayer& layer,
                   data::Clock& clock, std::FILE* out, std::FILE* err);

}  // namespace shell
