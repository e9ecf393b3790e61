// The fields of the conference record as places in its 128 bytes, named as the text formats
// name them, and which of them two versions of a record differ in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/board/conference_record.h"

namespace data {

enum class RecordField : std::uint8_t {
  Security,
  NetMail,
  Description,  // the length byte and the 40 characters
  AccessEqual,
  AllPublic,
  UserDeletion,
  PackBackup,
  PurgeAge,
  Rest,  // offsets 50..127, which torv does not interpret
};

struct RecordFieldPlace {
  RecordField field;
  std::string_view name;
  std::size_t offset;
  std::size_t length;
};

// Every byte of the record belongs to exactly one of them, in the order of their offsets.
inline constexpr std::array<RecordFieldPlace, 9> kRecordFields = {{
    {RecordField::Security, "security", 0, 2},
    {RecordField::NetMail, "netMail", 2, 1},
    {RecordField::Description, "description", 3, 41},
    {RecordField::AccessEqual, "accessEqual", 44, 1},
    {RecordField::AllPublic, "allPublic", 45, 1},
    {RecordField::UserDeletion, "userDeletion", 46, 1},
    {RecordField::PackBackup, "packBackup", 47, 1},
    {RecordField::PurgeAge, "purgeAge", 48, 2},
    {RecordField::Rest, "rest", 50, 78},
}};

const RecordFieldPlace& placeOf(RecordField field);
std::optional<RecordField> recordFieldNamed(std::string_view name);

// One field's bytes in two versions of a record.
struct FieldBytes {
  RecordField field = RecordField::Security;
  std::vector<std::uint8_t> before;
  std::vector<std::uint8_t> after;
  bool operator==(const FieldBytes&) const = default;
};

// The fields whose bytes differ between `before` and `after`, in the order of their offsets.
std::vector<FieldBytes> changedFields(const RecordBytes& before, const RecordBytes& after);

// The bytes of `field` in `record`.
std::vector<std::uint8_t> fieldBytes(const RecordBytes& record, RecordField field);

}  // namespace data
