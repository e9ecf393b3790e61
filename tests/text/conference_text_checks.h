// What the JSON and CSV tests share: a plain record, the texts of records as the export numbers
// them, the faults of a parse as lines, random records, and the round trip every format must
// make byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "data/board/conference_record.h"
#include "text/conference_text.h"

namespace text::checks {

// A well-formed record: purge age 14, All-Public on, the other flags off.
inline data::ConferenceRecord record(const std::string& description, int security = 10) {
  data::ConferenceRecord r;
  r.security = static_cast<std::int16_t>(security);
  r.purgeDays = 14;
  r.allPublic = 1;
  r.setDescription(description);
  return r;
}

// The records numbered 1..N, as an export gives them.
inline std::vector<ConferenceText> texts(const std::vector<data::ConferenceRecord>& records) {
  std::vector<ConferenceText> out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    out.push_back(conferenceText(records[i], static_cast<int>(i + 1)));
  }
  return out;
}

inline std::string faultList(const ParseResult& parsed) {
  std::string out;
  for (const InputFault& f : parsed.faults) {
    out += std::to_string(f.line) + ":" + std::to_string(f.column) + " " + f.field + ": " +
           f.message + "\n";
  }
  return out;
}

// `count` records of random bytes, the same for the same seed.
inline std::vector<data::ConferenceRecord> randomRecords(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::vector<data::ConferenceRecord> records;
  for (int n = 0; n < count; ++n) {
    data::RecordBytes bytes{};
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(random() % 256);
    }
    records.push_back(data::ConferenceRecord::decode(bytes));
  }
  return records;
}

// Exports the records, reads them back, and requires the same bytes and the same text again.
template <typename Export, typename Parse>
void expectRoundTrip(const std::vector<data::ConferenceRecord>& records, Export exportText,
                     Parse parse) {
  const std::string exported = exportText(texts(records));
  const ParseResult parsed = parse(exported);
  ASSERT_TRUE(parsed.faults.empty()) << faultList(parsed) << exported;
  ASSERT_EQ(parsed.conferences.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto back = conferenceRecord(parsed.conferences[i]);
    ASSERT_TRUE(std::holds_alternative<data::ConferenceRecord>(back));
    EXPECT_EQ(std::get<data::ConferenceRecord>(back).encode(), records[i].encode())
        << "conference " << i + 1;
  }
  EXPECT_EQ(exportText(parsed.conferences), exported);
}

}  // namespace text::checks
