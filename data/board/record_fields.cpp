#include "data/board/record_fields.h"

#include <algorithm>

namespace data {

const RecordFieldPlace& placeOf(RecordField field) {
  return kRecordFields[static_cast<std::size_t>(field)];
}

std::optional<RecordField> recordFieldNamed(std::string_view name) {
  for (const RecordFieldPlace& place : kRecordFields) {
    if (place.name == name) {
      return place.field;
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> fieldBytes(const RecordBytes& record, RecordField field) {
  const RecordFieldPlace& place = placeOf(field);
  const auto from = record.begin() + static_cast<std::ptrdiff_t>(place.offset);
  return {from, from + static_cast<std::ptrdiff_t>(place.length)};
}

std::vector<FieldBytes> changedFields(const RecordBytes& before, const RecordBytes& after) {
  std::vector<FieldBytes> out;
  for (const RecordFieldPlace& place : kRecordFields) {
    FieldBytes bytes{place.field, fieldBytes(before, place.field), fieldBytes(after, place.field)};
    if (bytes.before != bytes.after) {
      out.push_back(std::move(bytes));
    }
  }
  return out;
}

}  // namespace data
