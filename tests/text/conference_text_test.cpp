// The conference record as text: the fields it shows, the extras that keep every other byte,
// and the faults of a text that cannot be a record.
#include "text/conference_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "console/cp437.h"
#include "support/param_name.h"

namespace text {
namespace {

data::ConferenceRecord wellFormed(const std::string& description) {
  data::ConferenceRecord r;
  r.security = 20;
  r.purgeDays = 30;
  r.netMail = 1;
  r.packBackup = 1;
  r.setDescription(description);
  return r;
}

data::ConferenceRecord backAgain(const ConferenceText& text) {
  const auto result = conferenceRecord(text);
  if (const auto* fault = std::get_if<TextFault>(&result)) {
    ADD_FAILURE() << fault->field << ": " << fault->message;
    return {};
  }
  return std::get<data::ConferenceRecord>(result);
}

TEST(ConferenceText, DecodesAWellFormedRecordFromItsBytes) {
  data::RecordBytes bytes{};
  bytes[0] = 0x18;  // security -1000, little-endian
  bytes[1] = 0xFC;
  bytes[2] = 1;
  bytes[3] = 4;
  bytes[4] = 'M';
  bytes[5] = 'a';
  bytes[6] = 'i';
  bytes[7] = 'n';
  bytes[45] = 1;
  bytes[48] = 0x10;  // purge age 4112
  bytes[49] = 0x10;
  const auto text = conferenceText(data::ConferenceRecord::decode(bytes), 7);
  EXPECT_EQ(text.number, 7);
  EXPECT_EQ(text.description, "Main");
  EXPECT_EQ(text.security, -1000);
  EXPECT_EQ(text.purgeAge, 4112);
  EXPECT_TRUE(text.netMail);
  EXPECT_FALSE(text.accessEqual);
  EXPECT_TRUE(text.allPublic);
  EXPECT_FALSE(text.userDeletion);
  EXPECT_FALSE(text.packBackup);
  EXPECT_FALSE(text.lengthByte);
  EXPECT_TRUE(text.behindDescription.empty());
  EXPECT_TRUE(text.rest.empty());
  for (const auto& flag : text.flagBytes) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(backAgain(text).encode(), bytes);
}

TEST(ConferenceText, CodePage437CharactersBecomeUtf8AndComeBack) {
  data::ConferenceRecord r = wellFormed("");
  const std::string bytes = "Caf\x82 gar\x87on \xC9\xCD\xBB \x01\x7F\xFF";
  r.setDescription(bytes);
  const auto text = conferenceText(r, 1);
  EXPECT_EQ(text.description, "Café garçon ╔═╗ ☺⌂\u00A0");
  EXPECT_EQ(backAgain(text), r);
}

TEST(ConferenceText, EveryNonZeroByteComesBackAsItself) {
  for (int byte = 1; byte < 256; ++byte) {
    data::ConferenceRecord r = wellFormed("");
    r.setDescription(std::string(1, static_cast<char>(byte)));
    const auto text = conferenceText(r, 1);
    EXPECT_EQ(backAgain(text), r) << "byte " << byte;
    EXPECT_FALSE(text.lengthByte) << "byte " << byte;
  }
}

// Records that are not well formed, and the extras their text must carry.
struct ExtrasCase {
  const char* name;
  void (*damage)(data::ConferenceRecord&);
  std::optional<int> lengthByte;
  std::size_t behindSize;
  std::size_t restSize;
  std::array<std::optional<int>, 5> flagBytes;
};

class ConferenceTextExtras : public testing::TestWithParam<ExtrasCase> {};

TEST_P(ConferenceTextExtras, CarryWhatTheFieldsDoNotShow) {
  const ExtrasCase& c = GetParam();
  data::ConferenceRecord r = wellFormed("General");
  c.damage(r);
  const auto text = conferenceText(r, 3);
  EXPECT_EQ(text.lengthByte, c.lengthByte);
  EXPECT_EQ(text.behindDescription.size(), c.behindSize);
  EXPECT_EQ(text.rest.size(), c.restSize);
  EXPECT_EQ(text.flagBytes, c.flagBytes);
  EXPECT_EQ(backAgain(text), r);
}

constexpr std::optional<int> kNo;

INSTANTIATE_TEST_SUITE_P(
    Records, ConferenceTextExtras,
    testing::Values(
        ExtrasCase{"LengthAbove40",
                   [](data::ConferenceRecord& r) { r.descriptionLength = 200; },
                   200,
                   0,
                   0,
                   {}},
        ExtrasCase{"LengthAbove40WithAFullRoom",
                   [](data::ConferenceRecord& r) {
                     r.descriptionChars.fill('x');
                     r.descriptionLength = 41;
                   },
                   41,
                   0,
                   0,
                   {}},
        ExtrasCase{"BytesBehindTheDescription",
                   [](data::ConferenceRecord& r) { r.descriptionChars[39] = 0xAB; },
                   kNo,
                   33,
                   0,
                   {}},
        ExtrasCase{"ZeroByteInsideTheLength",
                   [](data::ConferenceRecord& r) { r.descriptionChars[2] = 0; },
                   7,
                   38,
                   0,
                   {}},
        ExtrasCase{"LengthCoveringZeros",
                   [](data::ConferenceRecord& r) { r.descriptionLength = 9; },
                   9,
                   0,
                   0,
                   {}},
        ExtrasCase{"RestTrimmedOfTrailingZeros",
                   [](data::ConferenceRecord& r) { r.rest[4] = 9; },
                   kNo,
                   0,
                   5,
                   {}},
        ExtrasCase{
            "RestLastByte", [](data::ConferenceRecord& r) { r.rest[77] = 0xFF; }, kNo, 0, 78, {}},
        ExtrasCase{"FlagBytes2And255",
                   [](data::ConferenceRecord& r) {
                     r.netMail = 2;
                     r.userDeletion = 255;
                   },
                   kNo,
                   0,
                   0,
                   {2, kNo, kNo, 255, kNo}}),
    test_support::ParamName());

TEST(ConferenceText, AnOddFlagByteMeansTheFlagIsSet) {
  data::ConferenceRecord r = wellFormed("x");
  r.accessEqual = 0x80;
  const auto text = conferenceText(r, 1);
  EXPECT_TRUE(text.accessEqual);
  EXPECT_EQ(text.flagBytes[1], 0x80);
}

// Random bytes, and random records nearer to real ones (short descriptions, mostly zeros), so
// that every branch of the extras is taken many times.
TEST(ConferenceText, RandomRecordsComeBackByteForByte) {
  std::mt19937 random(20240517);
  for (int n = 0; n < 5000; ++n) {
    data::RecordBytes bytes{};
    const bool nearReal = n % 2 == 0;
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(nearReal && random() % 4 != 0 ? 0 : random() % 256);
    }
    if (nearReal) {
      bytes[3] = static_cast<std::uint8_t>(random() % 44);
      for (std::size_t i = 0; i < bytes[3] && i < 40; ++i) {
        bytes[4 + i] = static_cast<std::uint8_t>(random() % 255 + 1);
      }
      for (std::size_t flag : {2, 44, 45, 46, 47}) {
        bytes[flag] = static_cast<std::uint8_t>(random() % 3);
      }
    }
    const auto record = data::ConferenceRecord::decode(bytes);
    const auto text = conferenceText(record, n + 1);
    ASSERT_EQ(backAgain(text).encode(), bytes) << "record " << n;
  }
}

ConferenceText validText() {
  return conferenceText(wellFormed("General"), 1);
}

struct RejectedCase {
  const char* name;
  void (*change)(ConferenceText&);
  const char* field;
};

class ConferenceTextRejected : public testing::TestWithParam<RejectedCase> {};

TEST_P(ConferenceTextRejected, NamesTheField) {
  ConferenceText text = validText();
  GetParam().change(text);
  const auto result = conferenceRecord(text);
  ASSERT_TRUE(std::holds_alternative<TextFault>(result));
  EXPECT_EQ(std::get<TextFault>(result).field, GetParam().field);
  EXPECT_FALSE(std::get<TextFault>(result).message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConferenceTextRejected,
    testing::Values(
        RejectedCase{"CharacterNotInCodePage437", [](ConferenceText& t) { t.description = "€"; },
                     "description"},
        RejectedCase{"ZeroCharacter",
                     [](ConferenceText& t) { t.description = std::string("a\0b", 3); },
                     "description"},
        RejectedCase{"InvalidUtf8", [](ConferenceText& t) { t.description = "\xC3("; },
                     "description"},
        RejectedCase{"OverlongUtf8", [](ConferenceText& t) { t.description = "\xC1\x81"; },
                     "description"},
        RejectedCase{"Surrogate", [](ConferenceText& t) { t.description = "\xED\xA0\x80"; },
                     "description"},
        RejectedCase{"Over40Characters",
                     [](ConferenceText& t) { t.description = std::string(41, 'a'); },
                     "description"},
        RejectedCase{"SecurityTooLow", [](ConferenceText& t) { t.security = -32769; }, "security"},
        RejectedCase{"SecurityTooHigh", [](ConferenceText& t) { t.security = 32768; }, "security"},
        RejectedCase{"PurgeAgeNegative", [](ConferenceText& t) { t.purgeAge = -1; }, "purgeAge"},
        RejectedCase{"PurgeAgeTooHigh", [](ConferenceText& t) { t.purgeAge = 65536; }, "purgeAge"},
        RejectedCase{"LengthByteOver255", [](ConferenceText& t) { t.lengthByte = 256; },
                     "lengthByte"},
        RejectedCase{"LengthByteBelowTheDescription", [](ConferenceText& t) { t.lengthByte = 3; },
                     "lengthByte"},
        RejectedCase{"BehindDescriptionTooShort",
                     [](ConferenceText& t) { t.behindDescription.assign(32, 1); },
                     "behindDescription"},
        RejectedCase{"BehindDescriptionTooLong",
                     [](ConferenceText& t) { t.behindDescription.assign(34, 1); },
                     "behindDescription"},
        RejectedCase{"RestOver78Bytes", [](ConferenceText& t) { t.rest.assign(79, 1); }, "rest"},
        RejectedCase{"FlagByteOver255", [](ConferenceText& t) { t.flagBytes[0] = 256; },
                     "flagBytes.netMail"},
        RejectedCase{"FlagByteNegative", [](ConferenceText& t) { t.flagBytes[4] = -1; },
                     "flagBytes.packBackup"},
        RejectedCase{"FlagByteSetButFlagFalse",
                     [](ConferenceText& t) {
                       t.userDeletion = false;
                       t.flagBytes[3] = 2;
                     },
                     "flagBytes.userDeletion"},
        RejectedCase{"FlagByteZeroButFlagTrue",
                     [](ConferenceText& t) {
                       t.allPublic = true;
                       t.flagBytes[2] = 0;
                     },
                     "flagBytes.allPublic"}),
    test_support::ParamName());

TEST(ConferenceText, ExtrasAcceptedInTheirPlaces) {
  ConferenceText text = validText();
  text.behindDescription.assign(33, 0x11);
  text.rest.assign(78, 0x22);
  text.lengthByte = 255;
  text.netMail = true;
  text.flagBytes[0] = 1;  // a byte the bool already says is accepted too
  const auto record = backAgain(text);
  EXPECT_EQ(record.descriptionLength, 255);
  EXPECT_EQ(record.descriptionChars[7], 0x11);
  EXPECT_EQ(record.descriptionChars[39], 0x11);
  EXPECT_EQ(record.rest[77], 0x22);
  EXPECT_EQ(record.netMail, 1);
}

TEST(ConferenceText, TextFaultsListsEveryFault) {
  ConferenceText text = validText();
  text.description = "€";
  text.security = 40000;
  text.flagBytes[1] = 300;
  std::vector<std::string> fields;
  for (const TextFault& f : textFaults(text)) {
    fields.push_back(f.field);
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"description", "security", "flagBytes.accessEqual"}));
  EXPECT_TRUE(textFaults(validText()).empty());
}

// ---- A text as a change of the board's record ----

// A record kept from DOS years: an older, longer description behind the length, Net-Mail off
// and Access-Equal on as a byte of 255, and bytes from offset 50.
data::ConferenceRecord heldRecord() {
  data::ConferenceRecord r = wellFormed("Sysop's Corner - Private Discussions");
  r.setDescription("Sysop's Corner");
  r.netMail = 0;
  r.accessEqual = 255;
  r.rest[3] = 0x42;
  return r;
}

// The held record as M leaves it after the sysop types `description`.
data::ConferenceRecord typedWithM(data::ConferenceRecord r, const std::string& description) {
  r.setDescription(description);
  return r;
}

// The record the text makes as a change of `held`, or the fields at fault.
std::variant<data::ConferenceRecord, std::vector<std::string>> changed(
    const data::ConferenceRecord& held, const ConferenceText& text) {
  const ConferenceText change = asChangeOf(text, held);
  std::vector<std::string> fields;
  for (const TextFault& f : textFaults(change)) {
    fields.push_back(f.field);
  }
  if (!fields.empty()) {
    return fields;
  }
  return std::get<data::ConferenceRecord>(conferenceRecord(change));
}

TEST(ConferenceTextAsAChange, AnUnchangedTextIsTheTextItself) {
  std::vector<data::ConferenceRecord> records = {heldRecord(), wellFormed("x")};
  std::mt19937 random(77);
  for (int n = 0; n < 2000; ++n) {
    data::RecordBytes bytes{};
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 0);
    }
    bytes[3] = static_cast<std::uint8_t>(random() % 48);
    records.push_back(data::ConferenceRecord::decode(bytes));
  }
  for (std::size_t i = 0; i < records.size(); ++i) {
    const ConferenceText text = conferenceText(records[i], 1);
    ASSERT_EQ(asChangeOf(text, records[i]), text) << "record " << i;
  }
}

struct ChangeCase {
  const char* name;
  data::ConferenceRecord (*held)();
  void (*edit)(ConferenceText&);  // what the sysop did to the exported text
  // The record the change makes, from the held one; nullptr for a fault.
  data::ConferenceRecord (*expected)(data::ConferenceRecord);
  std::vector<std::string> faults;
};

class ConferenceTextChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(ConferenceTextChange, IsMadeAsTheEditorMakesIt) {
  const ChangeCase& c = GetParam();
  const data::ConferenceRecord held = c.held();
  ConferenceText text = conferenceText(held, 2);
  c.edit(text);
  const auto got = changed(held, text);
  if (c.expected == nullptr) {
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(got));
    EXPECT_EQ(std::get<std::vector<std::string>>(got), c.faults);
  } else {
    ASSERT_TRUE(std::holds_alternative<data::ConferenceRecord>(got))
        << testing::PrintToString(std::get<std::vector<std::string>>(got));
    EXPECT_EQ(std::get<data::ConferenceRecord>(got).encode(), c.expected(held).encode());
  }
}

data::ConferenceRecord lengthAbove40() {
  data::ConferenceRecord r = wellFormed("Area");
  r.descriptionLength = 60;
  return r;
}

data::ConferenceRecord zeroInside() {
  data::ConferenceRecord r = wellFormed("Gen ral Chat");
  r.descriptionChars[3] = 0;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ConferenceTextChange,
    testing::Values(
        ChangeCase{"ShorterDescriptionKeepsTheBytesBehind",
                   heldRecord,
                   [](ConferenceText& t) { t.description = "Sysop's Den"; },
                   [](data::ConferenceRecord r) { return typedWithM(r, "Sysop's Den"); },
                   {}},
        ChangeCase{
            "LongerDescriptionCoversSomeOfThem",
            heldRecord,
            [](ConferenceText& t) { t.description = "Sysop's Corner and the Lounge"; },
            [](data::ConferenceRecord r) { return typedWithM(r, "Sysop's Corner and the Lounge"); },
            {}},
        ChangeCase{"FortyCharactersLeaveNoneBehind",
                   heldRecord,
                   [](ConferenceText& t) { t.description = std::string(40, 'W'); },
                   [](data::ConferenceRecord r) { return typedWithM(r, std::string(40, 'W')); },
                   {}},
        ChangeCase{"ALengthByteAbove40LeftAsExportedIsTheNewLength",
                   lengthAbove40,
                   [](ConferenceText& t) { t.description = "Areas"; },
                   [](data::ConferenceRecord r) { return typedWithM(r, "Areas"); },
                   {}},
        ChangeCase{"ALengthByteOverAZeroLeftAsExportedIsTheNewLength",
                   zeroInside,
                   [](ConferenceText& t) { t.description = "General Chat"; },
                   [](data::ConferenceRecord r) { return typedWithM(r, "General Chat"); },
                   {}},
        ChangeCase{"ALengthByteChangedTooIsWritten",
                   lengthAbove40,
                   [](ConferenceText& t) {
                     t.description = "Areas";
                     t.lengthByte = 50;
                   },
                   [](data::ConferenceRecord r) {
                     r = typedWithM(r, "Areas");
                     r.descriptionLength = 50;
                     return r;
                   },
                   {}},
        ChangeCase{"ALengthByteChangedBelowTheNewDescriptionIsAFault",
                   lengthAbove40,
                   [](ConferenceText& t) {
                     t.description = "Areas";
                     t.lengthByte = 3;
                   },
                   nullptr,
                   {"lengthByte"}},
        ChangeCase{"BytesBehindChangedToFitAreWritten",
                   heldRecord,
                   [](ConferenceText& t) {
                     t.description = "Sysop's Den";
                     t.behindDescription.assign(29, 0x2E);
                   },
                   [](data::ConferenceRecord r) {
                     r = typedWithM(r, "Sysop's Den");
                     std::fill(r.descriptionChars.begin() + 11, r.descriptionChars.end(), 0x2E);
                     return r;
                   },
                   {}},
        ChangeCase{"BytesBehindTakenOutAreZeros",
                   heldRecord,
                   [](ConferenceText& t) {
                     t.description = "Sysop's Den";
                     t.behindDescription.clear();
                   },
                   [](data::ConferenceRecord r) {
                     r = typedWithM(r, "Sysop's Den");
                     std::fill(r.descriptionChars.begin() + 11, r.descriptionChars.end(), 0);
                     return r;
                   },
                   {}},
        ChangeCase{"BytesBehindChangedNotToFitAreAFault",
                   heldRecord,
                   [](ConferenceText& t) {
                     t.description = "Sysop's Den";
                     t.behindDescription.assign(26, 0x2E);
                   },
                   nullptr,
                   {"behindDescription"}},
        // The description as it was: the bytes behind it are the text's, as before.
        ChangeCase{"BytesBehindAnUnchangedDescriptionMustFit",
                   heldRecord,
                   [](ConferenceText& t) { t.behindDescription.pop_back(); },
                   nullptr,
                   {"behindDescription"}},
        ChangeCase{"AFlagSetOffWithItsByteLeftIsZero",
                   heldRecord,
                   [](ConferenceText& t) { t.accessEqual = false; },
                   [](data::ConferenceRecord r) {
                     r.accessEqual = 0;
                     return r;
                   },
                   {}},
        ChangeCase{"AFlagSetOnIsOne",
                   heldRecord,
                   [](ConferenceText& t) { t.netMail = true; },
                   [](data::ConferenceRecord r) {
                     r.netMail = 1;
                     return r;
                   },
                   {}},
        ChangeCase{"AFlagSetOnWithAByteGivenIsThatByte",
                   heldRecord,
                   [](ConferenceText& t) {
                     t.netMail = true;
                     t.flagBytes[0] = 7;
                   },
                   [](data::ConferenceRecord r) {
                     r.netMail = 7;
                     return r;
                   },
                   {}},
        ChangeCase{"AFlagSetOffWithItsByteChangedToSetIsAFault",
                   heldRecord,
                   [](ConferenceText& t) {
                     t.accessEqual = false;
                     t.flagBytes[1] = 2;
                   },
                   nullptr,
                   {"flagBytes.accessEqual"}},
        // An unchanged flag keeps its byte, and one whose byte alone was changed gets it.
        ChangeCase{"AnotherFieldChangedKeepsTheFlagByte",
                   heldRecord,
                   [](ConferenceText& t) { t.security = 7; },
                   [](data::ConferenceRecord r) {
                     r.security = 7;
                     return r;
                   },
                   {}},
        ChangeCase{"AFlagByteChangedAloneIsWritten",
                   heldRecord,
                   [](ConferenceText& t) { t.flagBytes[1] = 9; },
                   [](data::ConferenceRecord r) {
                     r.accessEqual = 9;
                     return r;
                   },
                   {}},
        ChangeCase{"AFlagByteChangedAloneMustAgreeWithItsFlag",
                   heldRecord,
                   [](ConferenceText& t) { t.flagBytes[1] = 0; },
                   nullptr,
                   {"flagBytes.accessEqual"}}),
    test_support::ParamName());

TEST(NumberFaults, AcceptsExactlyOneToNInAnyOrder) {
  EXPECT_TRUE(numberFaults({}).empty());
  EXPECT_TRUE(numberFaults({{3, 1, 0, "n"}, {1, 2, 0, "n"}, {2, 3, 0, "n"}}).empty());
}

TEST(NumberFaults, ReportsOutOfRangeRepeatedAndMissing) {
  const auto faults = numberFaults({{1, 10, 0, "a"}, {1, 20, 0, "b"}, {7, 30, 0, "c"}});
  ASSERT_EQ(faults.size(), 3U);
  EXPECT_EQ(faults[0].line, 20);
  EXPECT_EQ(faults[0].field, "b");
  EXPECT_NE(faults[0].message.find("line 10"), std::string::npos);
  EXPECT_EQ(faults[1].line, 30);
  EXPECT_EQ(faults[1].field, "c");
  EXPECT_EQ(faults[2].line, 0);
  EXPECT_NE(faults[2].message.find("2, 3"), std::string::npos);
}

TEST(Hex, RoundTripsAndRefusesWhatIsNotHex) {
  EXPECT_EQ(hexText({0x00, 0xAB, 0x7F}), "00AB7F");
  EXPECT_EQ(hexBytes("00ab7F"), (std::vector<std::uint8_t>{0x00, 0xAB, 0x7F}));
  EXPECT_EQ(hexBytes(""), std::vector<std::uint8_t>{});
  EXPECT_FALSE(hexBytes("ABC"));
  EXPECT_FALSE(hexBytes("G0"));
  EXPECT_FALSE(hexBytes(" 0"));
}

}  // namespace
}  // namespace text
