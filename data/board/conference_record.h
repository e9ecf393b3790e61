// The 128-byte conference record of QMMCONF.DAT, decoded to fields and encoded back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace data {

inline constexpr std::size_t kRecordSize = 128;
// A board has at most this many conferences: the editor stops adding there, an import takes no
// more, and the message files' names have room for three digits.
inline constexpr std::uint16_t kMostConferences = 256;

// The flag bytes of a record, in the order of their offsets.
enum class Flag : std::uint8_t { NetMail, AccessEqual, AllPublic, UserDeletion, PackBackup };
inline constexpr std::size_t kDescriptionRoom = 40;
// The most records torv works on: conference numbers and indexes are signed 16-bit, and a
// count beyond them would wrap.
inline constexpr std::uint32_t kMostRecords = 32767;
using RecordBytes = std::array<std::uint8_t, kRecordSize>;

// One conference. Every byte of the record has a home here, so decoding and
// encoding again gives the very bytes that were read: the characters behind the
// description's length and the 78 bytes from offset 50 pass through unchanged.
struct ConferenceRecord {
  std::int16_t security = 0;                                      // offset 0
  std::uint8_t netMail = 0;                                       // offset 2
  std::uint8_t descriptionLength = 0;                             // offset 3
  std::array<std::uint8_t, kDescriptionRoom> descriptionChars{};  // offsets 4..43
  std::uint8_t accessEqual = 0;                                   // offset 44
  std::uint8_t allPublic = 0;                                     // offset 45
  std::uint8_t userDeletion = 0;                                  // offset 46
  std::uint8_t packBackup = 0;                                    // offset 47
  std::uint16_t purgeDays = 0;                                    // offset 48
  std::array<std::uint8_t, 78> rest{};                            // offsets 50..127

  static ConferenceRecord decode(std::span<const std::uint8_t, kRecordSize> bytes);
  RecordBytes encode() const;

  // The description as code page 437 bytes. A length byte above 40 (a damaged
  // or foreign file) gives the 40 characters the field holds, never more.
  std::string description() const;
  // Stores up to 40 characters and sets the length; characters behind the new
  // length keep what they held.
  void setDescription(const std::string& text);

  bool operator==(const ConferenceRecord&) const = default;
};

// What a command changes in a conference record: the fields it sets, applied to the record as
// it is on disk at the moment of the write.
using RecordChange = std::function<void(ConferenceRecord&)>;

}  // namespace data
