// What differs between a conference as the board holds it and as an import gives it, field by
// field, and the change that makes those fields so on the record as it is on disk at the
// moment of the write, so that what a node changed meanwhile in another field is kept.
#pragma once

#include <string>
#include <vector>

#include "data/board/conference_record.h"

namespace text {

struct FieldChange {
  std::string field;  // "security", "Net-Mail", "bytes 50-127", ...
  std::string before;
  std::string after;
};

// The fields in which `wanted` differs from `held`, in the record's order. The description is
// shown as UTF-8 text in quotes; bytes as hexadecimal.
std::vector<FieldChange> fieldChanges(const data::ConferenceRecord& held,
                                      const data::ConferenceRecord& wanted);

// Sets on a record the fields in which `wanted` differs from `held`, and only those. A changed
// description is set as M sets it, the length byte and the characters it covers; the bytes
// behind them only when `wanted` changes those too.
data::RecordChange changeTowards(const data::ConferenceRecord& held,
                                 const data::ConferenceRecord& wanted);

// A line of the summary: "conference 3: security 20 -> 77".
std::string changeLine(int number, const FieldChange& change);

}  // namespace text
