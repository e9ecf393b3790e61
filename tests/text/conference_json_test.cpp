// The conferences as JSON: the export's shape, exact round trips of every kind of record, and
// the faults of inputs that must be refused.
#include "text/conference_json.h"

#include <gtest/gtest.h>

#include <variant>

#include "conference_text_checks.h"
#include "support/param_name.h"

namespace text {
namespace {

using checks::faultList;
using checks::record;
using checks::texts;

// One record of each kind the extras must carry, and code page 437 descriptions.
std::vector<data::ConferenceRecord> fixtureRecords() {
  std::vector<data::ConferenceRecord> records;
  records.push_back(record("Main Board"));
  records.push_back(record("Caf\x82 gar\x87on \xC9\xCD\xBB\xBA\xC8\xBC", -32768));
  records.push_back(record("\"Quoted\", with comma; and \\ backslash", 32767));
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
  r = record("");
  records.push_back(r);
  return records;
}

void expectRoundTrip(const std::vector<data::ConferenceRecord>& records) {
  checks::expectRoundTrip(records, exportJson,
                          [](std::string_view text) { return parseConferencesJson(text); });
}

TEST(ConferenceJson, ExportsAWellFormedConferenceWithoutExtras) {
  EXPECT_EQ(exportJson(texts({record("Main")})),
            "{\n"
            "  \"format\": \"torv-conferences\",\n"
            "  \"version\": 1,\n"
            "  \"conferences\": [\n"
            "    {\n"
            "      \"number\": 1,\n"
            "      \"description\": \"Main\",\n"
            "      \"security\": 10,\n"
            "      \"purgeAge\": 14,\n"
            "      \"netMail\": false,\n"
            "      \"accessEqual\": false,\n"
            "      \"allPublic\": true,\n"
            "      \"userDeletion\": false,\n"
            "      \"packBackup\": false\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST(ConferenceJson, ExportsExtrasAfterTheFieldsInUpperCaseHex) {
  data::ConferenceRecord r = record("Ab");
  r.descriptionLength = 50;
  r.descriptionChars[39] = 0xCD;
  r.rest[1] = 0xAB;
  r.userDeletion = 7;
  const std::string text = exportJson(texts({r}));
  EXPECT_NE(text.find("      \"packBackup\": false,\n"
                      "      \"lengthByte\": 50,\n"
                      "      \"behindDescription\": \"" +
                      std::string(74, '0') +
                      "CD\",\n"
                      "      \"rest\": \"00AB\",\n"
                      "      \"flagBytes\": {\n"
                      "        \"userDeletion\": 7\n"
                      "      }\n"),
            std::string::npos)
      << text;
}

TEST(ConferenceJson, RoundTripsEveryKindOfRecord) {
  expectRoundTrip(fixtureRecords());
}

TEST(ConferenceJson, RoundTripsNoneOneAnd256Conferences) {
  expectRoundTrip({});
  expectRoundTrip({record("Only")});
  std::vector<data::ConferenceRecord> many;
  const auto kinds = fixtureRecords();
  for (int i = 0; i < 256; ++i) {
    many.push_back(kinds[static_cast<std::size_t>(i) % kinds.size()]);
  }
  expectRoundTrip(many);
}

TEST(ConferenceJson, RandomRecordsRoundTripExactly) {
  expectRoundTrip(checks::randomRecords(4137, 300));
}

// The limits of a reader follow the conferences it takes: a file of many thousand conferences
// reads whole without a limit, and with the import's 256 stops at the 257th.
TEST(ConferenceJson, ALimitOfConferencesIsTheReadersOwn) {
  const std::string exported = exportJson(texts(checks::randomRecords(77, 5000)));
  const ParseResult whole = parseConferencesJson(exported);
  EXPECT_TRUE(whole.faults.empty()) << faultList(whole);
  EXPECT_EQ(whole.conferences.size(), 5000U);

  const ParseResult limited = parseConferencesJson(exported, 256);
  ASSERT_EQ(limited.faultCount, 1U) << faultList(limited);
  EXPECT_EQ(limited.faults[0].field, "conferences");
  EXPECT_EQ(limited.faults[0].message, "more than 256 conferences; a board holds at most 256");
  EXPECT_TRUE(limited.conferences.empty());
}

TEST(ConferenceJson, ReadsNumbersInAnyOrderAndSortsThem) {
  const ParseResult parsed = parseConferencesJson(R"({"format": "torv-conferences", "version": 1,
    "conferences": [
      {"number": 2, "description": "Two", "security": 0, "purgeAge": 0, "netMail": false,
       "accessEqual": false, "allPublic": false, "userDeletion": false, "packBackup": true},
      {"number": 1, "description": "One", "security": 5, "purgeAge": 1, "netMail": true,
       "accessEqual": false, "allPublic": false, "userDeletion": false, "packBackup": false}]})");
  ASSERT_TRUE(parsed.faults.empty()) << faultList(parsed);
  ASSERT_EQ(parsed.conferences.size(), 2U);
  EXPECT_EQ(parsed.conferences[0].description, "One");
  EXPECT_TRUE(parsed.conferences[0].netMail);
  EXPECT_EQ(parsed.conferences[1].description, "Two");
  EXPECT_TRUE(parsed.conferences[1].packBackup);
}

// A document of two conferences whose second object starts on line 5, with `second` as the end
// of that object, from the comma after its "userDeletion".
std::string withSecond(const std::string& second) {
  return "{\"format\": \"torv-conferences\", \"version\": 1, \"conferences\": [\n"
         "  {\"number\": 1, \"description\": \"A\", \"security\": 0, \"purgeAge\": 0,\n"
         "   \"netMail\": false, \"accessEqual\": false, \"allPublic\": false,\n"
         "   \"userDeletion\": false, \"packBackup\": false},\n"
         "  {\"number\": 2, \"description\": \"B\", \"security\": 0, \"purgeAge\": 0,\n"
         "   \"netMail\": false, \"accessEqual\": false, \"allPublic\": false,\n"
         "   \"userDeletion\": false" +
         second + "}\n]}\n";
}

const std::string kPack = ", \"packBackup\": false";

struct RejectedJson {
  const char* name;
  std::string text;
  int line;
  std::string field;
};

class ConferenceJsonRejected : public testing::TestWithParam<RejectedJson> {};

TEST_P(ConferenceJsonRejected, ReportsTheFaultWhereItIs) {
  const RejectedJson& c = GetParam();
  const ParseResult parsed = parseConferencesJson(c.text);
  bool found = false;
  for (const InputFault& f : parsed.faults) {
    found = found || (f.line == c.line && f.field == c.field && !f.message.empty());
  }
  EXPECT_TRUE(found) << "expected a fault at line " << c.line << " in " << c.field << ", got\n"
                     << faultList(parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ConferenceJsonRejected,
    testing::Values(
        RejectedJson{"Empty", "", 1, ""}, RejectedJson{"SyntaxError", "{\n\"format\": x}", 2, ""},
        RejectedJson{"Truncated", withSecond(kPack).substr(0, 150), 3, ""},
        RejectedJson{"NumberTooLargeToHold", "{\"a\":\n1e999}", 2, ""},
        RejectedJson{"NotAnObject", "[1]", 1, ""},
        RejectedJson{"WrongFormat", "{\"format\": \"other\",\n\"version\": 1, \"conferences\": []}",
                     1, "format"},
        RejectedJson{"WrongVersion",
                     "{\"format\": \"torv-conferences\",\n\"version\": 2, \"conferences\": []}", 2,
                     "version"},
        RejectedJson{"MissingConferences", "{\"format\": \"torv-conferences\", \"version\": 1}", 1,
                     "conferences"},
        RejectedJson{"UnknownTopKey",
                     "{\"format\": \"torv-conferences\", \"version\": 1, \"conferences\": [],\n"
                     "\"extra\": 0}",
                     2, "extra"},
        RejectedJson{"UnknownKey", withSecond(kPack + std::string(",\n\"colour\": 1")), 8,
                     "conferences[1].colour"},
        RejectedJson{"RepeatedKey", withSecond(kPack + std::string(",\n\"packBackup\": true")), 8,
                     "conferences[1].packBackup"},
        RejectedJson{"MissingKey", withSecond(""), 5, "conferences[1].packBackup"},
        RejectedJson{"FlagNotBool", withSecond(",\n\"packBackup\": 1"), 8,
                     "conferences[1].packBackup"},
        RejectedJson{"SecurityAString",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"security\": 0"), 13,
                                               "\"security\": \"0\""),
                     5, "conferences[1].security"},
        RejectedJson{"SecurityOutOfRange",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"security\": 0"), 13,
                                               "\"security\": 40000"),
                     5, "conferences[1].security"},
        RejectedJson{"PurgeAgeFraction",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"purgeAge\": 0"), 13,
                                               "\"purgeAge\": 1.5"),
                     5, "conferences[1].purgeAge"},
        RejectedJson{"HugeNumber",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"purgeAge\": 0"), 13,
                                               "\"purgeAge\": 99999999999"),
                     5, "conferences[1].purgeAge"},
        RejectedJson{"DescriptionNotInCodePage437",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"B\""), 3, "\"\u20AC\""),
                     5, "conferences[1].description"},
        RejectedJson{"DescriptionTooLong",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"B\""), 3,
                                               "\"" + std::string(41, 'b') + "\""),
                     5, "conferences[1].description"},
        RejectedJson{"BadHex", withSecond(kPack + std::string(",\n\"rest\": \"0G\"")), 8,
                     "conferences[1].rest"},
        RejectedJson{"OddHex", withSecond(kPack + std::string(",\n\"rest\": \"ABC\"")), 8,
                     "conferences[1].rest"},
        RejectedJson{"RestTooLong",
                     withSecond(kPack + ",\n\"rest\": \"" + std::string(158, 'A') + "\""), 8,
                     "conferences[1].rest"},
        RejectedJson{"BehindWrongCount",
                     withSecond(kPack + std::string(",\n\"behindDescription\": \"FF\"")), 8,
                     "conferences[1].behindDescription"},
        RejectedJson{"LengthByteOver255", withSecond(kPack + std::string(",\n\"lengthByte\": 256")),
                     8, "conferences[1].lengthByte"},
        RejectedJson{"FlagByteDisagrees",
                     withSecond(kPack + std::string(",\n\"flagBytes\": {\n\"packBackup\": 2}")), 9,
                     "conferences[1].flagBytes.packBackup"},
        RejectedJson{"FlagByteUnknownFlag",
                     withSecond(kPack + std::string(",\n\"flagBytes\": {\n\"colour\": 2}")), 9,
                     "conferences[1].flagBytes.colour"},
        RejectedJson{"ConferenceNotAnObject",
                     "{\"format\": \"torv-conferences\", \"version\": 1, \"conferences\": [\n7]}",
                     2, "conferences[0]"},
        RejectedJson{"NumberRepeated",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"number\": 2"), 11,
                                               "\"number\": 1"),
                     5, "conferences[1].number"},
        RejectedJson{"NumberMissing",
                     withSecond(kPack).replace(withSecond(kPack).rfind("\"number\": 2"), 11,
                                               "\"number\": 3"),
                     5, "conferences[1].number"}),
    test_support::ParamName());

TEST(ConferenceJson, ReportsEveryFaultNotJustTheFirst) {
  std::string text = withSecond(std::string(kPack) + ",\n\"rest\": \"XY\"");
  text.replace(text.find("\"security\": 0"), 13, "\"security\": true");
  text.replace(text.rfind("\"number\": 2"), 11, "\"number\": 1");
  const ParseResult parsed = parseConferencesJson(text);
  std::vector<std::string> fields;
  for (const InputFault& f : parsed.faults) {
    fields.push_back(f.field);
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"conferences[0].security", "conferences[1].rest",
                                              "conferences[1].number", "conferences"}))
      << faultList(parsed);
}

TEST(ConferenceJson, PlacesAFaultAtItsKeyEvenWhenEscaped) {
  const std::string text =
      "{\"format\": \"torv-conferences\", \"version\": 1, \"conferences\": [\n"
      "  {\"number\": 1, \"description\": \"A\", \"security\": 0, \"purgeAge\": 0,\n"
      "   \"netMail\": false, \"accessEqual\": false, \"allPublic\": false,\n"
      "   \"userDeletion\": false, \"packBackup\": false,\n"
      "   \"\\u0072est\": \"1\"}]}";
  const ParseResult parsed = parseConferencesJson(text);
  ASSERT_EQ(parsed.faults.size(), 1U) << faultList(parsed);
  EXPECT_EQ(parsed.faults[0].line, 5);
  EXPECT_EQ(parsed.faults[0].column, 4);
  EXPECT_EQ(parsed.faults[0].field, "conferences[0].rest");
}

TEST(LooksLikeJson, TellsJsonFromCsvByItsFirstByte) {
  EXPECT_TRUE(looksLikeJson("{}"));
  EXPECT_TRUE(looksLikeJson(" \r\n\t{"));
  EXPECT_TRUE(looksLikeJson("\xEF\xBB\xBF{"));
  EXPECT_FALSE(looksLikeJson("number,description"));
  EXPECT_FALSE(looksLikeJson("[{}]"));
  EXPECT_FALSE(looksLikeJson(""));
  EXPECT_FALSE(looksLikeJson("  "));
}

}  // namespace
}  // namespace text
