// The conferences as CSV: the export's rows, exact round trips of every kind of record, the
// extra column, and the faults of inputs that must be refused.
#include "text/conference_csv.h"

#include <gtest/gtest.h>

#include <variant>

#include "conference_text_checks.h"
#include "support/param_name.h"

namespace text {
namespace {

using checks::faultList;
using checks::record;
using checks::texts;

constexpr const char* kHeader =
    "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
    "pack_backup,extra\r\n";

std::vector<data::ConferenceRecord> fixtureRecords() {
  std::vector<data::ConferenceRecord> records;
  records.push_back(record("Main Board"));
  records.push_back(record("Caf\x82 gar\x87on \xC9\xCD\xBB\xBA\xC8\xBC", -32768));
  records.push_back(record("\"Quoted\", with comma; and a \x0A glyph", 32767));
  records.push_back(record("  blanks around  "));
  data::ConferenceRecord r = record("Flags");
  r.netMail = 2;
  r.packBackup = 255;
  records.push_back(r);
  r = record("Long length");
  r.descriptionLength = 77;
  records.push_back(r);
  r = record("Behind");
  r.descriptionChars[30] = 0xEE;
  records.push_back(r);
  r = record("Zero inside");
  r.descriptionChars[4] = 0;
  records.push_back(r);
  r = record("Rest");
  r.rest[0] = 1;
  r.rest[77] = 0xFE;
  records.push_back(r);
  records.push_back(record(""));
  return records;
}

void expectRoundTrip(const std::vector<data::ConferenceRecord>& records) {
  checks::expectRoundTrip(records, exportCsv,
                          [](std::string_view text) { return parseConferencesCsv(text); });
}

TEST(ConferenceCsv, ExportsAHeaderAndOneRowPerConference) {
  data::ConferenceRecord second = record("Say \"hi\", all", -5);
  second.netMail = 1;
  EXPECT_EQ(exportCsv(texts({record("Main"), second})),
            std::string(kHeader) +
                "1,Main,10,14,0,0,1,0,0,\r\n"
                "2,\"Say \"\"hi\"\", all\",-5,14,1,0,1,0,0,\r\n");
  EXPECT_EQ(exportCsv({}), kHeader);
}

TEST(ConferenceCsv, CarriesTheExtrasInOneColumn) {
  data::ConferenceRecord r = record("Ab");
  r.descriptionLength = 42;
  r.descriptionChars[39] = 0xCD;
  r.rest[1] = 0xAB;
  r.netMail = 2;
  r.packBackup = 0xFF;
  const std::string text = exportCsv(texts({r}));
  EXPECT_EQ(text, std::string(kHeader) + "1,Ab,10,14,1,0,1,0,1,L2A;B" + std::string(74, '0') +
                      "CD;R00AB;F1=02;F5=FF\r\n");
}

TEST(ConferenceCsv, RoundTripsEveryKindOfRecord) {
  expectRoundTrip(fixtureRecords());
}

TEST(ConferenceCsv, RoundTripsNoneOneAnd256Conferences) {
  expectRoundTrip({});
  expectRoundTrip({record("Only")});
  std::vector<data::ConferenceRecord> many;
  const auto kinds = fixtureRecords();
  for (int i = 0; i < 256; ++i) {
    many.push_back(kinds[static_cast<std::size_t>(i) % kinds.size()]);
  }
  expectRoundTrip(many);
}

TEST(ConferenceCsv, RandomRecordsRoundTripExactly) {
  expectRoundTrip(checks::randomRecords(9001, 300));
}

TEST(ConferenceCsv, AcceptsLfLineEndsBlankLinesAndAnyOrder) {
  const ParseResult parsed = parseConferencesCsv(
      "\xEF\xBB\xBFnumber,description,security,purge_age,net_mail,access_equal,all_public,"
      "user_deletion,pack_backup,extra\n"
      "2,Two,0,0,0,0,1,0,1,f3=ff;l05\n"
      "\n"
      "1,\"One\nline\",5,1,1,0,0,0,0,");
  ASSERT_TRUE(parsed.faults.empty()) << faultList(parsed);
  ASSERT_EQ(parsed.conferences.size(), 2U);
  EXPECT_EQ(parsed.conferences[0].description, "One\nline");
  EXPECT_EQ(parsed.conferences[1].description, "Two");
  EXPECT_EQ(parsed.conferences[1].lengthByte, 5);
  EXPECT_EQ(parsed.conferences[1].flagBytes[2], 0xFF);
}

// The export's text with its columns put in the order `order` gives (an index of the export's
// columns for each), in the header and in every row. The records must hold no comma, quote or
// line end, so that a comma always ends a field.
std::string reordered(const std::string& exported, const std::vector<std::size_t>& order) {
  std::string text;
  std::size_t start = 0;
  for (std::size_t end = exported.find("\r\n"); end != std::string::npos;
       start = end + 2, end = exported.find("\r\n", start)) {
    std::vector<std::string> fields;
    const std::string line = exported.substr(start, end - start);
    std::size_t from = 0;
    for (std::size_t comma = line.find(','); comma != std::string::npos;
         from = comma + 1, comma = line.find(',', from)) {
      fields.push_back(line.substr(from, comma - from));
    }
    fields.push_back(line.substr(from));
    EXPECT_EQ(fields.size(), 10U) << line;
    for (std::size_t i = 0; i < order.size(); ++i) {
      text += (i == 0 ? "" : ",") + fields.at(order[i]);
    }
    text += "\r\n";
  }
  return text;
}

TEST(ConferenceCsv, ReadsTheColumnsInTheOrderTheHeaderNamesThem) {
  std::vector<data::ConferenceRecord> records;
  for (const data::ConferenceRecord& r : fixtureRecords()) {
    const std::string description = r.description();
    if (description.find_first_of(",\"\n") == std::string::npos) {
      records.push_back(r);
    }
  }
  ASSERT_GE(records.size(), 8U);
  const std::string exported = exportCsv(texts(records));
  const ParseResult asExported = parseConferencesCsv(exported);
  ASSERT_TRUE(asExported.faults.empty()) << faultList(asExported);
  const std::vector<std::size_t> orders[] = {
      {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
      {1, 9, 0, 4, 2, 3, 8, 5, 7, 6},
      {0, 1, 2, 3, 4, 5, 6, 7, 9, 8},
  };
  for (const std::vector<std::size_t>& order : orders) {
    SCOPED_TRACE(testing::PrintToString(order));
    const std::string text = reordered(exported, order);
    ASSERT_NE(text, exported);
    const ParseResult parsed = parseConferencesCsv(text);
    ASSERT_TRUE(parsed.faults.empty()) << faultList(parsed) << text;
    EXPECT_EQ(parsed.conferences, asExported.conferences);
  }
}

TEST(ConferenceCsv, AHeaderWithAColumnUnknownMissingOrRepeatedNamesIt) {
  const std::string row = "\r\n1,A,0,0,0,0,0,0,0,\r\n";
  const struct {
    const char* name;
    std::string header;
    std::vector<std::string> faults;
  } cases[] = {
      {"unknown",
       "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
       "colour,pack_backup,extra",
       {"1:0 : the header's column \"colour\" is not one of this format"}},
      {"missing",
       "extra,number,description,security,net_mail,access_equal,all_public,user_deletion,"
       "pack_backup",
       {"1:0 : the header lacks the column \"purge_age\""}},
      {"repeated in the place of another",
       "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
       "security,extra",
       {"1:0 : the header names the column \"security\" twice",
        "1:0 : the header lacks the column \"pack_backup\""}},
      {"spelt in capitals",
       "NUMBER,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
       "pack_backup,extra",
       {"1:0 : the header's column \"NUMBER\" is not one of this format",
        "1:0 : the header lacks the column \"number\""}},
      {"many more",
       "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
       "pack_backup,extra,a,b,c",
       {"1:0 : the header's column \"a\" is not one of this format",
        "1:0 : the header has 13 columns; this format has 10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult parsed = parseConferencesCsv(c.header + row);
    std::string expected;
    for (const std::string& fault : c.faults) {
      expected += fault + "\n";
    }
    EXPECT_EQ(faultList(parsed), expected);
    EXPECT_TRUE(parsed.conferences.empty());
  }
}

// A file of a header and two rows, the second on line 3 with the cells of `second`.
std::string withSecond(const std::string& second) {
  return std::string(kHeader) + "1,A,0,0,0,0,0,0,0,\r\n" + second + "\r\n";
}

struct RejectedCsv {
  const char* name;
  std::string text;
  int line;
  std::string field;
};

class ConferenceCsvRejected : public testing::TestWithParam<RejectedCsv> {};

TEST_P(ConferenceCsvRejected, ReportsTheRowAndColumn) {
  const RejectedCsv& c = GetParam();
  const ParseResult parsed = parseConferencesCsv(c.text);
  bool found = false;
  for (const InputFault& f : parsed.faults) {
    found = found || (f.line == c.line && f.field == c.field && !f.message.empty());
  }
  EXPECT_TRUE(found) << "expected a fault at line " << c.line << " in " << c.field << ", got\n"
                     << faultList(parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConferenceCsvRejected,
    testing::Values(
        RejectedCsv{"Empty", "", 1, ""},
        RejectedCsv{"WrongHeader", "number,description\r\n1,A\r\n", 1, ""},
        RejectedCsv{"NoHeader", "1,A,0,0,0,0,0,0,0,\r\n", 1, ""},
        RejectedCsv{"StrayQuote", withSecond("2,B\"x,0,0,0,0,0,0,0,"), 3, ""},
        RejectedCsv{"QuoteNotClosed", withSecond("2,\"B,0,0,0,0,0,0,0,"), 3, ""},
        RejectedCsv{"TooFewColumns", withSecond("2,B,0,0,0,0,0,0,0"), 3, ""},
        RejectedCsv{"TooManyColumns", withSecond("2,B,0,0,0,0,0,0,0,,"), 3, ""},
        RejectedCsv{"NumberNotANumber", withSecond("two,B,0,0,0,0,0,0,0,"), 3, "number"},
        RejectedCsv{"NumberRepeated", withSecond("1,B,0,0,0,0,0,0,0,"), 3, "number"},
        RejectedCsv{"NumberMissing", withSecond("3,B,0,0,0,0,0,0,0,"), 3, "number"},
        RejectedCsv{"SecurityWithPlus", withSecond("2,B,+1,0,0,0,0,0,0,"), 3, "security"},
        RejectedCsv{"SecurityOutOfRange", withSecond("2,B,-32769,0,0,0,0,0,0,"), 3, "security"},
        RejectedCsv{"PurgeAgeOutOfRange", withSecond("2,B,0,65536,0,0,0,0,0,"), 3, "purge_age"},
        RejectedCsv{"PurgeAgeHuge", withSecond("2,B,0,99999999999999999999,0,0,0,0,0,"), 3,
                    "purge_age"},
        RejectedCsv{"FlagNotZeroOrOne", withSecond("2,B,0,0,0,0,2,0,0,"), 3, "all_public"},
        RejectedCsv{"FlagBlank", withSecond("2,B,0,0,0,0,0,0, 1,"), 3, "pack_backup"},
        RejectedCsv{"DescriptionNotInCodePage437", withSecond("2,\u20AC,0,0,0,0,0,0,0,"), 3,
                    "description"},
        RejectedCsv{"DescriptionTooLong",
                    withSecond("2," + std::string(41, 'b') + ",0,0,0,0,0,0,0,"), 3, "description"},
        RejectedCsv{"DescriptionNotUtf8", withSecond("2,\xFF,0,0,0,0,0,0,0,"), 3, "description"},
        RejectedCsv{"ExtraUnknownItem", withSecond("2,B,0,0,0,0,0,0,0,X00"), 3, "extra"},
        RejectedCsv{"ExtraEmptyItem", withSecond("2,B,0,0,0,0,0,0,0,L50;"), 3, "extra"},
        RejectedCsv{"ExtraRepeatedItem", withSecond("2,B,0,0,0,0,0,0,0,L50;L51"), 3, "extra"},
        RejectedCsv{"ExtraBadHex", withSecond("2,B,0,0,0,0,0,0,0,R0G"), 3, "extra"},
        RejectedCsv{"ExtraLengthOneDigit", withSecond("2,B,0,0,0,0,0,0,0,L5"), 3, "extra"},
        RejectedCsv{"ExtraFlagNumber6", withSecond("2,B,0,0,0,0,0,0,0,F6=02"), 3, "extra"},
        RejectedCsv{"ExtraFlagWithoutEquals", withSecond("2,B,0,0,0,0,0,0,0,F102"), 3, "extra"},
        RejectedCsv{"ExtraFlagDisagrees", withSecond("2,B,0,0,0,0,0,0,0,F1=02"), 3, "extra"},
        RejectedCsv{"ExtraBehindWrongCount", withSecond("2,B,0,0,0,0,0,0,0,BFF"), 3, "extra"},
        RejectedCsv{"ExtraRestTooLong", withSecond("2,B,0,0,0,0,0,0,0,R" + std::string(158, '1')),
                    3, "extra"},
        RejectedCsv{"ExtraLengthBelowDescription", withSecond("2,Bcd,0,0,0,0,0,0,0,L02"), 3,
                    "extra"}),
    test_support::ParamName());

TEST(ConferenceCsv, ReportsEveryFaultNotJustTheFirst) {
  const ParseResult parsed = parseConferencesCsv(std::string(kHeader) +
                                                 "1,A,x,0,0,0,0,0,0,\r\n"
                                                 "1,B,0,0,0,0,0,0,0,Q\r\n"
                                                 "2,C,0,0,0,0,0,0,0,\r\n");
  std::vector<std::pair<int, std::string>> places;
  for (const InputFault& f : parsed.faults) {
    places.emplace_back(f.line, f.field);
    EXPECT_EQ(f.column, 0);
  }
  EXPECT_EQ(places, (std::vector<std::pair<int, std::string>>{
                        {2, "security"}, {3, "extra"}, {3, "number"}, {0, "number"}}))
      << faultList(parsed);
}

TEST(ConferenceCsv, CountsLinesInsideQuotedFields) {
  const ParseResult parsed = parseConferencesCsv(std::string(kHeader) +
                                                 "1,\"A\r\nB\r\nC\",0,0,0,0,0,0,0,\r\n"
                                                 "2,D,0,0,0,0,0,0,7,\r\n");
  ASSERT_EQ(parsed.faults.size(), 1U) << faultList(parsed);
  EXPECT_EQ(parsed.faults[0].line, 5);
  EXPECT_EQ(parsed.faults[0].field, "pack_backup");
}

}  // namespace
}  // namespace text
