// The records that simulated nodes write into QMMCONF.DAT, and the check that tells a whole
// record (one that some writer wrote in one piece, perhaps changed since by torv's own edits)
// from a torn or foreign one. Shared by torv-node and the reliability tests.
//
// A signed record is made entirely from its signature (writer, sequence, index): bytes 50 to
// 53 hold "TVN1", then the signature, then bytes drawn from a hash of it; every field of the
// record comes from the same hash. A record read back is whole when regenerating it from the
// signature it carries gives its bytes, except where torv may have changed them: the five
// flags (torv writes only 0 and 1, and so do the nodes), and the security level, purge age and
// description when they hold the values that the scripted sessions type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/board/conference_record.h"

namespace node_records {

inline constexpr std::size_t kSignatureOffset = 50;
inline constexpr std::string_view kMagic = "TVN1";
inline constexpr std::size_t kFlagOffsets[] = {2, 44, 45, 46, 47};

// What the scripted torv sessions type: the security level (S), the purge age (O) and a
// description of exactly 40 characters (M), which leaves no older character behind it.
inline constexpr std::int16_t kTorvSecurity = 777;
inline constexpr std::uint16_t kTorvPurgeDays = 200;
inline constexpr std::string_view kTorvDescription = "Edited by torv while the nodes are busy!";
static_assert(kTorvDescription.size() == data::kDescriptionRoom);
// What they type when they add a conference; the add itself sets the purge age to 90.
inline constexpr std::string_view kAddedDescription = "Added by torv";
inline constexpr std::int16_t kAddedSecurity = 321;
inline constexpr std::uint16_t kAddedPurgeDays = 90;

struct Signature {
  std::uint16_t writer = 0;
  std::uint32_t sequence = 0;
  std::uint16_t index = 0;
  bool operator==(const Signature&) const = default;
};

inline std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

inline std::uint64_t signatureHash(const Signature& s) {
  return mix((std::uint64_t{s.writer} << 48) ^ (std::uint64_t{s.index} << 32) ^ s.sequence);
}

inline data::RecordBytes signedRecord(const Signature& s) {
  data::RecordBytes b{};
  const std::uint64_t h = signatureHash(s);
  const auto security = static_cast<std::uint16_t>(h % 1000);
  b[0] = static_cast<std::uint8_t>(security & 0xFF);
  b[1] = static_cast<std::uint8_t>(security >> 8);
  for (std::size_t f = 0; f < std::size(kFlagOffsets); ++f) {
    b[kFlagOffsets[f]] = static_cast<std::uint8_t>((h >> (10 + f)) & 1);
  }
  b[3] = static_cast<std::uint8_t>(12 + (h >> 20) % 29);
  std::uint64_t stream = h;
  for (std::size_t i = 0; i < data::kDescriptionRoom; ++i) {
    stream = mix(stream + i);
    b[4 + i] = static_cast<std::uint8_t>('a' + stream % 26);
  }
  const auto purge = static_cast<std::uint16_t>(3 + (h >> 32) % 363);
  b[48] = static_cast<std::uint8_t>(purge & 0xFF);
  b[49] = static_cast<std::uint8_t>(purge >> 8);
  std::size_t at = kSignatureOffset;
  for (const char c : kMagic) {
    b[at++] = static_cast<std::uint8_t>(c);
  }
  b[at++] = static_cast<std::uint8_t>(s.writer & 0xFF);
  b[at++] = static_cast<std::uint8_t>(s.writer >> 8);
  for (int shift = 0; shift < 32; shift += 8) {
    b[at++] = static_cast<std::uint8_t>((s.sequence >> shift) & 0xFF);
  }
  b[at++] = static_cast<std::uint8_t>(s.index & 0xFF);
  b[at++] = static_cast<std::uint8_t>(s.index >> 8);
  while (at < data::kRecordSize) {
    stream = mix(stream ^ at);
    b[at++] = static_cast<std::uint8_t>(stream & 0xFF);
  }
  return b;
}

// The signature a record carries, if it carries one at all.
inline std::optional<Signature> signatureOf(const data::RecordBytes& b) {
  for (std::size_t i = 0; i < kMagic.size(); ++i) {
    if (b[kSignatureOffset + i] != static_cast<std::uint8_t>(kMagic[i])) {
      return std::nullopt;
    }
  }
  const std::size_t at = kSignatureOffset + kMagic.size();
  Signature s;
  s.writer = static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
  s.sequence =
      static_cast<std::uint32_t>(b[at + 2]) | (static_cast<std::uint32_t>(b[at + 3]) << 8) |
      (static_cast<std::uint32_t>(b[at + 4]) << 16) | (static_cast<std::uint32_t>(b[at + 5]) << 24);
  s.index = static_cast<std::uint16_t>(b[at + 6] | (b[at + 7] << 8));
  return s;
}

struct Verdict {
  bool whole = false;
  std::string why;  // what is wrong, when not whole
  Signature signature;
  bool added = false;        // a record that torv's add made, past the nodes' records
  bool torvFlipped = false;  // a flag differs from what the writer wrote
  bool torvEdited = false;   // security, purge age or description hold torv's typed values
};

// Checks the record found at `index`; `nodeRecords` is how many records the nodes write
// (indices below it), so a record at or past it can only be one that torv added: its
// uninterpreted bytes are a copy of a signed record's, and its fields are the add's values or
// torv's edits.
inline Verdict checkRecord(const data::RecordBytes& b, std::size_t index, std::size_t nodeRecords) {
  Verdict v;
  const auto fail = [&v](std::string why) {
    v.whole = false;
    v.why = std::move(why);
    return v;
  };
  const auto signature = signatureOf(b);
  if (!signature) {
    return fail("no signature");
  }
  v.signature = *signature;
  v.added = index >= nodeRecords;
  if (v.added ? signature->index >= nodeRecords : signature->index != index) {
    return fail("signature names record " + std::to_string(signature->index));
  }
  const data::RecordBytes expected = signedRecord(*signature);
  for (std::size_t i = kSignatureOffset; i < data::kRecordSize; ++i) {
    if (b[i] != expected[i]) {
      return fail("byte " + std::to_string(i) + " is not its writer's");
    }
  }
  for (const std::size_t f : kFlagOffsets) {
    if (b[f] > 1) {
      return fail("flag byte " + std::to_string(f) + " holds " + std::to_string(b[f]));
    }
    v.torvFlipped = v.torvFlipped || b[f] != expected[f];
  }
  const auto word = [&b](std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
  };
  const auto security = static_cast<std::int16_t>(word(0));
  const std::uint16_t purge = word(48);
  const bool torvSecurity = security == kTorvSecurity;
  const bool torvPurge = purge == kTorvPurgeDays;
  bool torvDescription = b[3] == kTorvDescription.size();
  for (std::size_t i = 0; torvDescription && i < kTorvDescription.size(); ++i) {
    torvDescription = b[4 + i] == static_cast<std::uint8_t>(kTorvDescription[i]);
  }
  bool ownDescription = true;
  if (v.added) {
    // The add types a short text; the characters behind it stay as the buffer held them.
    ownDescription = b[3] == kAddedDescription.size();
    for (std::size_t i = 0; ownDescription && i < data::kDescriptionRoom; ++i) {
      const std::uint8_t want = i < kAddedDescription.size()
                                    ? static_cast<std::uint8_t>(kAddedDescription[i])
                                    : expected[4 + i];
      ownDescription = b[4 + i] == want;
    }
  } else {
    for (std::size_t i = 3; ownDescription && i < 44; ++i) {
      ownDescription = b[i] == expected[i];
    }
  }
  const bool ownSecurity =
      v.added ? security == kAddedSecurity : b[0] == expected[0] && b[1] == expected[1];
  const bool ownPurge =
      v.added ? purge == kAddedPurgeDays : b[48] == expected[48] && b[49] == expected[49];
  if (!ownSecurity && !torvSecurity) {
    return fail("security level " + std::to_string(security) + " is nobody's");
  }
  if (!ownPurge && !torvPurge) {
    return fail("purge age " + std::to_string(purge) + " is nobody's");
  }
  if (!ownDescription && !torvDescription) {
    return fail("description is nobody's");
  }
  v.torvEdited = (!ownSecurity && torvSecurity) || (!ownPurge && torvPurge) ||
                 (!ownDescription && torvDescription);
  v.whole = true;
  return v;
}

// One QMWHOSON.DAT record as the nodes write it: the caller status, then a sequence number
// that an idle status is made from, so that a torn record shows.
inline constexpr std::size_t kWhosOnSize = 6;
using WhosOnBytes = std::array<std::uint8_t, kWhosOnSize>;

inline std::int16_t idleStatus(std::uint32_t sequence) {
  return static_cast<std::int16_t>(-1 - static_cast<std::int32_t>(sequence % 100));
}

inline WhosOnBytes whosOnRecord(std::int16_t status, std::uint32_t sequence) {
  WhosOnBytes b{};
  const auto s = static_cast<std::uint16_t>(status);
  b[0] = static_cast<std::uint8_t>(s & 0xFF);
  b[1] = static_cast<std::uint8_t>(s >> 8);
  for (int i = 0; i < 4; ++i) {
    b[2 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((sequence >> (8 * i)) & 0xFF);
  }
  return b;
}

// A node's record is whole when its status is the idle status of its sequence, or when it
// shows a caller on (status 0 or more, as `caller on` writes it with sequence 0), or when it
// is still the demo board's idle record (-1, the node's number, 0, 5Ah, 0Dh).
inline bool whosOnWhole(const WhosOnBytes& b) {
  const auto status = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
  const std::uint32_t sequence =
      static_cast<std::uint32_t>(b[2]) | (static_cast<std::uint32_t>(b[3]) << 8) |
      (static_cast<std::uint32_t>(b[4]) << 16) | (static_cast<std::uint32_t>(b[5]) << 24);
  if (status >= 0) {
    return sequence == 0;
  }
  const bool demoIdle = status == -1 && b[3] == 0 && b[4] == 0x5A && b[5] == 0x0D;
  return status == idleStatus(sequence) || demoIdle;
}

}  // namespace node_records
