// The demo board's records, file bytes and layout on disk.
#include "tools/demo_board.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace fixtures {
namespace {

// The rows of kHandMade fill this by position, so a field moved here must move in every row there.
struct HandMadeConference {
  const char* description;
  const char* olderDescription;  // left behind the length byte, or nullptr
  std::int16_t security;
  std::uint8_t netMail;
  std::uint8_t accessEqual;
  std::uint8_t allPublic;
  std::uint8_t userDeletion;
  std::uint8_t packBackup;
  std::uint16_t purgeDays;
};

// A board as a sysop would have set it up. Conference 7 carries a flag byte
// of 255, as written by other tools; conference 12 fills all 40 characters;
// conferences 2 and 5 keep an older, longer description behind the length.
constexpr std::array<HandMadeConference, 12> kHandMade = {{
    {"Main Board - General Chat", nullptr, 0, 0, 0, 1, 1, 1, 90},
    {"Sysop's Corner", "Sysop's Corner - Private Discussions", 999, 0, 1, 0, 0, 1, 365},
    {"FidoNet Programming Echo", nullptr, 20, 1, 0, 1, 0, 1, 30},
    {"FidoNet NetMail", nullptr, 50, 1, 0, 0, 0, 0, 14},
    {"New User Questions & Help", "New User Questions & Help Desk", 10, 0, 1, 1, 1, 0, 60},
    {"Buy, Sell & Trade", nullptr, 10, 0, 0, 1, 1, 0, 21},
    {"Pascal & Assembly Programming", nullptr, 20, 255, 0, 1, 1, 1, 45},
    {"Hardware Hacking", nullptr, 20, 0, 0, 1, 1, 1, 120},
    {"Ham Radio & Packet", nullptr, 30, 1, 0, 1, 0, 1, 7},
    {"Debate Club - 18+ Only", nullptr, 200, 0, 1, 0, 1, 0, 3},
    {"Caf\x82 Fran\x87"
     "ais - Chat en fran\x87"
     "ais",
     nullptr, 10, 0, 0, 1, 1, 0, 180},
    {"Co-SysOps' Staff Room and Board Planning", nullptr, 500, 0, 1, 0, 0, 1, 365},
}};

// Themes for the made-up conferences behind the hand-written ones.
constexpr std::array<const char*, 16> kThemes = {
    "Regional Chat", "DOS Utilities", "Windows 3.1 Help", "Modem & BBS Tech",
    "Doors & Games", "C Programming", "Sci-Fi & Fantasy", "Music Lovers",
    "Movies & TV",   "Sports Talk",   "Genealogy",        "Cooking & Recipes",
    "OS/2 Users",    "Amiga Corner",  "Linux Echo",       "Writers' Workshop",
};

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string uppered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Names on disk as DOS keeps them, in capitals, or all in lower case.
std::string inCase(std::string text, NameCase nameCase) {
  return nameCase == NameCase::Lower ? lowered(std::move(text)) : uppered(std::move(text));
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // close writes out what is still buffered, so checking the stream after it catches a failure
  // there as well.
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + file.string());
  }
}

// The position in kMessageExtensions, whatever the case of the letters, or -1 for an extension not
// in it.
int extensionIndex(std::string_view extension) {
  for (std::size_t i = 0; i < std::size(kMessageExtensions); ++i) {
    if (lowered(std::string(extension)) == lowered(std::string(kMessageExtensions[i]))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// A DOS path seen from the board's home, C:\QUILLMAR: the host path it
// names under the drive root, or nullopt for another drive. Blanks and
// trailing backslashes go, as the program cleans a directory text.
std::optional<std::filesystem::path> hostPath(std::string dos, const std::filesystem::path& root,
                                              const std::filesystem::path& home,
                                              NameCase nameCase) {
  std::erase(dos, ' ');
  std::filesystem::path base = home;
  std::string_view rest = dos;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(static_cast<unsigned char>(rest[0])) != 'C') {
      return std::nullopt;
    }
    // Without its drive, C:\QUILLMAR\MSGS starts with a backslash and counts from root, while
    // C:MSGS starts with a name and counts from home.
    rest.remove_prefix(2);
  }
  if (!rest.empty() && rest.front() == '\\') {
    base = root;
  }
  std::filesystem::path out = base;
  while (!rest.empty()) {
    const auto slash = rest.find('\\');
    const std::string part(rest.substr(0, slash));
    // A leading, doubled or trailing backslash gives an empty part; appending one could leave a
    // separator at the path's end.
    if (!part.empty()) {
      out /= inCase(part, nameCase);
    }
    if (slash == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(slash + 1);
  }
  return out;
}

std::string cleanedDirectory(std::string text) {
  std::erase(text, ' ');
  while (!text.empty() && text.back() == '\\') {
    text.pop_back();
  }
  return text;
}

// An id with an empty extension stands for all files of its conference. Two unknown extensions
// would both have index -1 and match, but checkOptions has refused such ids before this runs.
bool isMissing(const DemoBoardOptions& options, int conference, std::string_view extension) {
  return std::any_of(
      options.missingMessageFiles.begin(), options.missingMessageFiles.end(),
      [&](const MessageFileId& id) {
        return id.conference == conference &&
               (id.extension.empty() || extensionIndex(id.extension) == extensionIndex(extension));
      });
}

// Runs before makeDemoBoard creates anything, so a bad option throws std::invalid_argument and
// leaves the disk as it was.
void checkOptions(const DemoBoardOptions& options) {
  if (options.conferences < 0 || options.conferences > kMaxConferences) {
    throw std::invalid_argument("the number of conferences must be 0 to 256");
  }
  if (options.nodes < 0) {
    throw std::invalid_argument("the number of nodes cannot be negative");
  }
  for (const int node : options.callersOn) {
    if (node < 1 || node > options.nodes) {
      throw std::invalid_argument("no node " + std::to_string(node) + " on this board");
    }
  }
  for (const auto& id : options.missingMessageFiles) {
    // Tested against kMaxConferences, not options.conferences: an id past the board's last
    // conference is accepted and has no effect.
    if (id.conference < 1 || id.conference > kMaxConferences ||
        (!id.extension.empty() && extensionIndex(id.extension) < 0)) {
      throw std::invalid_argument("no such message file: " + std::to_string(id.conference) +
                                  id.extension);
    }
  }
}

}  // namespace

// The record depends on the number alone, so the same number gives the same record each time. Low
// numbers take their row of kHandMade; the others are computed.
data::ConferenceRecord demoConference(int number) {
  if (number < 1 || number > kMaxConferences) {
    throw std::invalid_argument("conference numbers are 1 to 256");
  }
  data::ConferenceRecord r;
  const auto n = static_cast<unsigned>(number);
  if (number <= static_cast<int>(kHandMade.size())) {
    const HandMadeConference& c = kHandMade[n - 1];
    // The longer text has to go in before the shorter one: set the other way round, it would be
    // the conference's current description.
    if (c.olderDescription != nullptr) {
      r.setDescription(c.olderDescription);
    }
    r.setDescription(c.description);
    r.security = c.security;
    r.netMail = c.netMail;
    r.accessEqual = c.accessEqual;
    r.allPublic = c.allPublic;
    r.userDeletion = c.userDeletion;
    r.packBackup = c.packBackup;
    r.purgeDays = c.purgeDays;
  } else {
    // Conference 13 becomes Amiga Corner #13 with security 481 (13 * 37), netMail 0, accessEqual
    // 0, allPublic 1, userDeletion 1, packBackup 1 and purgeDays 329 (3 + 689 % 363).
    r.setDescription(std::string(kThemes[n % kThemes.size()]) + " #" + std::to_string(number));
    r.security = static_cast<std::int16_t>((n * 37) % 1000);
    r.netMail = static_cast<std::uint8_t>(n % 3 == 0);
    r.accessEqual = static_cast<std::uint8_t>(n % 7 == 0);
    r.allPublic = static_cast<std::uint8_t>(n % 2);
    r.userDeletion = static_cast<std::uint8_t>(n % 5 != 0);
    r.packBackup = static_cast<std::uint8_t>(n % 4 == 1);
    r.purgeDays = static_cast<std::uint16_t>(3 + (n * 53) % 363);
  }
  // The bytes this program never interprets: an area tag, a few values, the
  // conference number at the very end; zeros between, as boards leave them.
  const std::string tag = "AREA" + std::to_string(1000 + number).substr(1);
  // Adding 1000 and cutting the first digit pads the number to three digits, so conference 7 gets
  // AREA007 and 256 gets AREA256. These seven bytes end before rest[8].
  std::copy(tag.begin(), tag.end(), r.rest.begin());
  r.rest[8] = static_cast<std::uint8_t>(n * 7);
  r.rest[9] = static_cast<std::uint8_t>(0xA5 ^ n);
  r.rest[10] = 0xFF;
  r.rest[40] = static_cast<std::uint8_t>(n * 11 + 3);
  // Low byte first; conference 256, the one number that needs the second byte, is stored as 0 and
  // 1.
  r.rest[76] = static_cast<std::uint8_t>(n & 0xFF);
  r.rest[77] = static_cast<std::uint8_t>(n >> 8);
  return r;
}

std::vector<data::ConferenceRecord> demoConferences(int count) {
  std::vector<data::ConferenceRecord> records;
  for (int number = 1; number <= count; ++number) {
    records.push_back(demoConference(number));
  }
  return records;
}

// The encoded records lie end to end in number order with no header, so a count of 0 gives no
// bytes at all.
std::string demoConferenceFileBytes(int count) {
  std::string bytes;
  for (const auto& record : demoConferences(count)) {
    const data::RecordBytes b = record.encode();
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

// The number has at least two digits: in capitals, conference 7 gives QMMSG07, 12 gives QMMSG12
// and 256 gives QMMSG256, each followed by the extension.
std::string messageFileName(int conference, std::string_view extension, NameCase nameCase) {
  const std::string digits = (conference <= 9 ? "0" : "") + std::to_string(conference);
  return inCase("QMMSG" + digits + std::string(extension), nameCase);
}

std::string demoMessageFileContents(int conference, std::string_view extension) {
  // An extension not in the table counts as index 0 here.
  const int index = std::max(extensionIndex(extension), 0);
  std::string bytes = messageFileName(conference, extension) + " - demo message base, conference " +
                      std::to_string(conference) + ", " + std::string(extension) + " file\r\n";
  // 200 to 499 bytes follow the heading line; conference 1 with the first extension gets 213,
  // which begin 7, 10, 13.
  const int length = 200 + (conference * 13 + index * 41) % 300;
  for (int i = 0; i < length; ++i) {
    bytes += static_cast<char>((conference * 7 + index * 61 + i * 3) & 0xFF);
  }
  return bytes;
}

std::string nodeFileBytes(std::string_view whosOnDir, std::string_view messageDir) {
  // Each text has its length byte at the offset and its room right behind: 18 with 19 to 104, then
  // 105 with 106 to 255. The fields touch, so neither room can grow alone.
  constexpr std::size_t kWhosOnAt = 18;
  constexpr std::size_t kWhosOnRoom = 86;
  constexpr std::size_t kMessageAt = 105;
  constexpr std::size_t kMessageRoom = 150;
  // A longer text would run past its room; the limits also keep each length within its one byte.
  if (whosOnDir.size() > kWhosOnRoom || messageDir.size() > kMessageRoom) {
    throw std::invalid_argument("a directory text is longer than its room in QMNODE.DAT");
  }
  std::string bytes(kNodeRecordSize, '\0');
  // Fields of the board's own that this program does not read.
  using namespace std::string_view_literals;
  // The sv literal keeps the zero bytes, where a plain C string would end at the first. Its 18
  // bytes stop just before kWhosOnAt.
  constexpr std::string_view head = "\x01\x00\x10\x00QUILLMAR\x00\x03\x00\x00\x80\x25"sv;
  std::copy(head.begin(), head.end(), bytes.begin());
  // Each text's unused room holds what a longer text left there, as a Pascal
  // program leaves it; only the length byte says where a text ends.
  auto putText = [&](std::size_t at, std::size_t room, std::string_view text) {
    bytes[at] = static_cast<char>(text.size());
    // The fill comes before the copy, or it would wipe out the text. Nine characters put at
    // kWhosOnAt take 19 to 27, and Z fills 28 to 104.
    std::fill_n(bytes.begin() + static_cast<long>(at + 1), room, 'Z');
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(at + 1));
  };
  putText(kWhosOnAt, kWhosOnRoom, whosOnDir);
  putText(kMessageAt, kMessageRoom, messageDir);
  return bytes;
}

// Six bytes a node, in node order. With a caller on, node 3 becomes 02 00 03 00 5A 0D; without one
// its first two bytes are FF FF.
std::string whosOnFileBytes(int nodes, const std::vector<int>& callersOn) {
  std::string bytes;
  for (int node = 1; node <= nodes; ++node) {
    const bool on = std::find(callersOn.begin(), callersOn.end(), node) != callersOn.end();
    const auto status = static_cast<std::uint16_t>(on ? node - 1 : -1);
    bytes += static_cast<char>(status & 0xFF);
    bytes += static_cast<char>(status >> 8);
    bytes += static_cast<char>(node);
    bytes += '\0';
    bytes += '\x5A';
    bytes += '\x0D';
  }
  return bytes;
}

std::string DemoBoard::environmentLine() const {
  return "TORV_DRIVE_C=" + driveRoot.string();
}

// Uses the case the board was made with, so it gives the name makeDemoBoard wrote. With the
// message directory on a drive other than C, messageDir is empty and the result a bare file name.
std::filesystem::path DemoBoard::messageFile(int conference, std::string_view extension) const {
  return messageDir / messageFileName(conference, extension, boardNames);
}

// The paths of files left out stay empty in the result. Files already in dir are overwritten but
// not removed, so one left out by the options may still be there from an earlier board.
DemoBoard makeDemoBoard(const std::filesystem::path& dir, const DemoBoardOptions& options) {
  checkOptions(options);
  DemoBoard board;
  board.boardNames = options.boardNames;
  board.driveRoot = std::filesystem::absolute(dir).lexically_normal();
  // With a trailing slash, as in /tmp/b/, the normalised path has no file name, and parent_path
  // takes the slash off. The root directory itself has no relative path and stays.
  if (!board.driveRoot.has_filename() && board.driveRoot.has_relative_path()) {
    board.driveRoot = board.driveRoot.parent_path();
  }
  board.home = board.driveRoot / inCase("QUILLMAR", options.boardNames);
  std::filesystem::create_directories(board.home);

  if (options.conferenceFile) {
    board.conferenceFile = board.home / inCase("QMMCONF.DAT", options.homeFileNames);
    // Bytes given in the options replace the generated ones; options.conferences then still sets
    // how many conferences get message files.
    const std::string bytes = options.conferenceFileBytes
                                  ? *options.conferenceFileBytes
                                  : demoConferenceFileBytes(options.conferences);
    writeFile(board.conferenceFile, bytes);
    // Decoded from the bytes just written, so board.conferences agrees with the file wherever they
    // came from. Bytes after the last whole record are left out.
    for (std::size_t at = 0; at + data::kRecordSize <= bytes.size(); at += data::kRecordSize) {
      data::RecordBytes record;
      std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, data::kRecordSize,
                  record.begin());
      board.conferences.push_back(data::ConferenceRecord::decode(record));
    }
  }

  if (options.nodeFile) {
    board.nodeFile = board.home / inCase("QMNODE.DAT", options.homeFileNames);
    writeFile(board.nodeFile, options.nodeFileBytes
                                  ? *options.nodeFileBytes
                                  : nodeFileBytes(options.whosOnDir, options.messageDir));
  }

  const auto whosOnPath = hostPath(cleanedDirectory(options.whosOnDir) + "\\QMWHOSON.DAT",
                                   board.driveRoot, board.home, options.boardNames);
  if (whosOnPath) {
    // The directory is made even when the file is not wanted, so only the file is missing then.
    std::filesystem::create_directories(whosOnPath->parent_path());
    if (options.whosOnFile) {
      board.whosOnFile = *whosOnPath;
      writeFile(board.whosOnFile, options.whosOnFileBytes
                                      ? *options.whosOnFileBytes
                                      : whosOnFileBytes(options.nodes, options.callersOn));
    }
  }

  const auto messagePath = hostPath(cleanedDirectory(options.messageDir), board.driveRoot,
                                    board.home, options.boardNames);
  // A message directory on a drive other than C has no place under driveRoot, so no message files
  // are made and nothing is thrown.
  if (messagePath) {
    board.messageDir = *messagePath;
    std::filesystem::create_directories(board.messageDir);
    for (int conference = 1; conference <= options.conferences; ++conference) {
      for (const std::string_view extension : kMessageExtensions) {
        if (!isMissing(options, conference, extension)) {
          writeFile(board.messageFile(conference, extension),
                    demoMessageFileContents(conference, extension));
        }
      }
    }
  }
  return board;
}

}  // namespace fixtures
