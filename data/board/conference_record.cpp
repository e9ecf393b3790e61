// Explicit little-endian encoding of the conference record at its fixed offsets.
#include "data/board/conference_record.h"

#include <algorithm>
#include <cstring>

namespace data {

ConferenceRecord ConferenceRecord::decode(std::span<const std::uint8_t, kRecordSize> b) {
  ConferenceRecord r;
  r.security = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
  r.netMail = b[2];
  r.descriptionLength = b[3];
  std::copy_n(b.begin() + 4, kDescriptionRoom, r.descriptionChars.begin());
  r.accessEqual = b[44];
  r.allPublic = b[45];
  r.userDeletion = b[46];
  r.packBackup = b[47];
  r.purgeDays = static_cast<std::uint16_t>(b[48] | (b[49] << 8));
  std::copy_n(b.begin() + 50, r.rest.size(), r.rest.begin());
  return r;
}

RecordBytes ConferenceRecord::encode() const {
  RecordBytes b{};
  const auto sec = static_cast<std::uint16_t>(security);
  b[0] = static_cast<std::uint8_t>(sec & 0xFF);
  b[1] = static_cast<std::uint8_t>(sec >> 8);
  b[2] = netMail;
  b[3] = descriptionLength;
  std::copy(descriptionChars.begin(), descriptionChars.end(), b.begin() + 4);
  b[44] = accessEqual;
  b[45] = allPublic;
  b[46] = userDeletion;
  b[47] = packBackup;
  b[48] = static_cast<std::uint8_t>(purgeDays & 0xFF);
  b[49] = static_cast<std::uint8_t>(purgeDays >> 8);
  std::copy(rest.begin(), rest.end(), b.begin() + 50);
  return b;
}

std::string ConferenceRecord::description() const {
  const std::size_t n = std::min<std::size_t>(descriptionLength, kDescriptionRoom);
  return std::string(descriptionChars.begin(), descriptionChars.begin() + static_cast<long>(n));
}

void ConferenceRecord::setDescription(const std::string& text) {
  const std::size_t n = std::min(text.size(), kDescriptionRoom);
  std::memcpy(descriptionChars.data(), text.data(), n);
  descriptionLength = static_cast<std::uint8_t>(n);
}

}  // namespace data
