// The conference file as text, both ways. Input: any bytes, taken twice over: as records of
// QMMCONF.DAT (128 bytes each, the last filled up with zeros), and as a text to import.
//
// What must hold: every record comes back byte for byte from its text and through an export
// in JSON and in CSV, each read back without a fault, and its text is no change of it; reading the
// input as JSON and as CSV never crashes, and a text either format accepts gives records whose
// export reads back to the same conferences and exports to the same text again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.h"
#include "text/conference_csv.h"
#include "text/conference_json.h"
#include "text/conference_text.h"

namespace {

using text::ConferenceText;

void expectSameRecords(const std::vector<ConferenceText>& read,
                       const std::vector<data::ConferenceRecord>& records) {
  FUZZ_CHECK(read.size() == records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    FUZZ_CHECK(read[i].number == static_cast<int>(i + 1));
    const auto back = text::conferenceRecord(read[i]);
    FUZZ_CHECK(std::holds_alternative<data::ConferenceRecord>(back));
    FUZZ_CHECK(std::get<data::ConferenceRecord>(back) == records[i]);
  }
}

void recordsRoundTrip(const std::vector<data::ConferenceRecord>& records) {
  std::vector<ConferenceText> texts;
  for (std::size_t i = 0; i < records.size(); ++i) {
    texts.push_back(text::conferenceText(records[i], static_cast<int>(i + 1)));
    FUZZ_CHECK(text::textFaults(texts.back()).empty());
    // An export imported onto the board it came from changes nothing.
    FUZZ_CHECK(text::asChangeOf(texts.back(), records[i]) == texts.back());
  }
  const std::string json = text::exportJson(texts);
  const auto fromJson = text::parseConferencesJson(json);
  FUZZ_CHECK(fromJson.faults.empty());
  expectSameRecords(fromJson.conferences, records);
  FUZZ_CHECK(text::exportJson(fromJson.conferences) == json);

  const std::string csv = text::exportCsv(texts);
  const auto fromCsv = text::parseConferencesCsv(csv);
  FUZZ_CHECK(fromCsv.faults.empty());
  expectSameRecords(fromCsv.conferences, records);
  FUZZ_CHECK(text::exportCsv(fromCsv.conferences) == csv);
}

// An accepted text is a set of records; those must survive an export of their own.
void acceptedTextHolds(const text::ParseResult& parsed) {
  for (const auto& fault : parsed.faults) {
    FUZZ_CHECK(!fault.message.empty());
    FUZZ_CHECK(fault.line >= 0 && fault.column >= 0);
  }
  if (!parsed.faults.empty()) {
    return;
  }
  std::vector<data::ConferenceRecord> records;
  for (std::size_t i = 0; i < parsed.conferences.size(); ++i) {
    FUZZ_CHECK(parsed.conferences[i].number == static_cast<int>(i + 1));
    const auto record = text::conferenceRecord(parsed.conferences[i]);
    FUZZ_CHECK(std::holds_alternative<data::ConferenceRecord>(record));
    records.push_back(std::get<data::ConferenceRecord>(record));
  }
  recordsRoundTrip(records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<data::ConferenceRecord> records;
  for (std::size_t at = 0; at < size; at += data::kRecordSize) {
    data::RecordBytes bytes{};
    std::copy_n(data + at, std::min(data::kRecordSize, size - at), bytes.begin());
    records.push_back(data::ConferenceRecord::decode(bytes));
  }
  recordsRoundTrip(records);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  acceptedTextHolds(text::parseConferencesJson(text));
  acceptedTextHolds(text::parseConferencesCsv(text));
  (void)text::looksLikeJson(text);
  return 0;
}
