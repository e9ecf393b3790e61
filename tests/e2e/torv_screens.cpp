// The banner, the closing screen and the record screen, cell by cell.
#include "tests/e2e/torv_screens.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <regex>
#include <string>

#include "support/record_menu.h"

namespace e2e {
namespace {

// Builds the rows torv should show on its banner, closing and record screens, and compares them
// with a PtySession. The row builders start from a full row in one attribute and write texts over
// it, so the blanks between texts are checked for colour too. The screen checks go from top to
// bottom and return the first mismatch. The clock and the date change while a test runs: the clock
// text is taken from the screen itself, and the date is accepted for either end of a time span.
constexpr std::uint8_t kFrame = attribute(12, 1);
constexpr std::uint8_t kBannerText = attribute(10, 1);
constexpr std::uint8_t kClosingBox = attribute(1, 5);
constexpr std::uint8_t kBlank = attribute(15, 0);
constexpr std::uint8_t kTitle = attribute(14, 0);
constexpr std::uint8_t kFields = attribute(15, 0);
constexpr std::uint8_t kMenuTitle = attribute(11, 0);
constexpr std::uint8_t kClock = attribute(11, 0);

std::string flagText(std::uint8_t flag, const char* on, const char* off) {
  // Any nonzero byte counts as on, so 1 and 255 give the same text.
  return flag != 0 ? on : off;
}

// The field line of row 7..14, built from the record's bytes as they are.
std::string fieldLine(int row, const data::ConferenceRecord& r) {
  switch (row) {
    case 7: {
      // The length byte may exceed the 40 characters that are shown, so a length of 200 still
      // gives 40. With the 27-character label the line ends at column 67 at the latest.
      const std::size_t length = std::min<std::size_t>(r.descriptionLength, 40);
      return "Conference Description.. : " +
             std::string(r.descriptionChars.begin(),
                         r.descriptionChars.begin() + static_cast<std::ptrdiff_t>(length));
    }
    case 8:
      return "Conference Security..... : " + std::to_string(r.security);
    case 9:
      return "Net-Mail Conference..... : " + flagText(r.netMail, "Yes", "No");
    case 10:
      return "Msg Conference Access... : " + flagText(r.accessEqual, "Equal To User Security",
                                                      "Equal To Or Greater Than User Security");
    case 11:
      return "Public Msg Conference... : " +
             flagText(r.allPublic, "All Messages Marked As Public", "Private Messages Allowed");
    case 12:
      return "User Message Deletion... : " + flagText(r.userDeletion, "Allowed", "NOT Allowed");
    case 13:
      return "Purge Msgs Older Than... : " + std::to_string(r.purgeDays) + " days";
    // Row 14 lands here, and so would any row outside 7 to 14; recordScreenRow keeps to that
    // range.
    default:
      return "Msg Pack Backup File.... : " + flagText(r.packBackup, "Yes", "No");
  }
}

void putBetween(ExpectedRow& row, int left, int right, std::string_view text, std::uint8_t attr) {
  row.put(centredBetweenColumn(left, right, text), text, attr);
}

void putCentred(ExpectedRow& row, std::string_view text, std::uint8_t attr) {
  row.put(centredColumn(text), text, attr);
}

}  // namespace

ExpectedRow bannerRow(int row, std::string_view date) {
  // Blanks inside the frame keep the frame's attribute. In row 2 the 19-character program name
  // starts at column 9, so the row begins with 1C*8 1A*19.
  ExpectedRow out(kFrame);
  if (row == 1 || row == 5) {
    out.fill(2, 79, '\xCD', kFrame);
    out.put(1, row == 1 ? "\xC9" : "\xC8", kFrame);
    out.put(80, row == 1 ? "\xBB" : "\xBC", kFrame);
    return out;
  }
  out.put(1, "\xBA", kFrame).put(80, "\xBA", kFrame);
  switch (row) {
    case 2:
      putBetween(out, 1, 35, "-\xAF TORV.EXE v2.1 \xAE-", kBannerText);
      putBetween(out, 40, 80, kDistributorLines[0], kBannerText);
      break;
    case 3:
      putBetween(out, 1, 35, " Manage QUILLMAR's ", kBannerText);
      putBetween(out, 40, 80, kDistributorLines[1], kBannerText);
      break;
    case 4:
      putBetween(out, 1, 35, " Message System ", kBannerText);
      putBetween(out, 40, 80, date, kBannerText);
      break;
    default:
      break;
  }
  return out;
}

// The two times enclose the moment torv read the date. A lastRow of 4 leaves out the bottom of the
// frame, for screens where row 5 has been overwritten.
testing::AssertionResult bannerShows(const PtySession& session, int lastRow, std::time_t before,
                                     std::time_t after) {
  const std::string dateBefore = bannerDate(before);
  const std::string dateAfter = bannerDate(after);
  for (int row = 1; row <= lastRow; ++row) {
    auto result = rowShows(session, row, bannerRow(row, dateBefore));
    // Only row 4 carries the date, so only it gets a second try, and only when midnight fell
    // between the two times.
    if (!result && row == 4 && dateAfter != dateBefore) {
      result = rowShows(session, row, bannerRow(row, dateAfter));
    }
    if (!result) {
      return result;
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult fatalScreenShows(const PtySession& session, std::string_view message,
                                          std::time_t before, std::time_t after) {
  const ExpectedRow blank(kBlank);
  // The four comparisons all run before the loop starts; the loop then picks the first failure in
  // screen order. The message is in 8C, light red blinking on black, while the rest of row 8 stays
  // 0F.
  for (auto result : {bannerShows(session, 4, before, after), rowsShow(session, 5, 7, blank),
                      rowShows(session, 8, ExpectedRow(kBlank).put(1, message, attribute(12, 8))),
                      rowsShow(session, 9, 25, blank)}) {
    if (!result) {
      return result;
    }
  }
  const Cursor cursor = session.cursor();
  // The cursor must rest two rows below the message, at the left edge.
  if (cursor.column != 1 || cursor.row != 10) {
    return testing::AssertionFailure() << "the cursor is at column " << cursor.column << ", row "
                                       << cursor.row << ", not at the start of row 10";
  }
  return testing::AssertionSuccess();
}

ExpectedRow closingRow(int row) {
  // The box takes rows 1 to 10, and the rows below it are blank in 0F.
  if (row > 10) {
    return ExpectedRow(kBlank);
  }
  ExpectedRow out(kClosingBox);
  if (row == 1 || row == 10) {
    out.fill(1, 80, '\xB2', kClosingBox);
    return out;
  }
  out.put(1, "\xB2", kClosingBox).put(80, "\xB2", kClosingBox);
  if (row == 3) {
    putCentred(out, "Thank you for using TORV.EXE to manage your Quillmar Conference Areas!",
               attribute(14, 5));
  } else if (row >= 5 && row <= 8) {
    putCentred(out, kContactLines[row - 5], row == 5 ? attribute(12, 5) : attribute(11, 5));
  }
  return out;
}

std::string clockText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // Hours 0 and 12 both show as 12, and 13 shows as 1. So 13:05:09 gives " 1:05:09 p.m.", padded
  // to keep the text 13 characters wide.
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2d:%02d:%02d %s", hour, local.tm_min, local.tm_sec,
                local.tm_hour < 12 ? "a.m." : "p.m.");
  return text;
}

std::string clockShown(const PtySession& session) {
  // Screen columns count from 1 and string positions from 0, hence the - 1; 13 is the width of
  // clockText.
  return session.rowCp437(kClockRow).substr(kClockColumn - 1, 13);
}

testing::AssertionResult clockShowsTimeBetween(const PtySession& session, std::time_t before,
                                               std::time_t after) {
  const std::string shown = clockShown(session);
  // The form is tested first, so a blank or half-drawn clock fails with the whole screen in the
  // message rather than as a wrong time.
  static const std::regex form("( [1-9]|1[0-2]):[0-5][0-9]:[0-5][0-9] [ap]\\.m\\.");
  auto failure = testing::AssertionFailure();
  if (!std::regex_match(shown, form)) {
    return failure << "the clock reads \"" << shown << "\"\nscreen:\n" << session.screenText();
  }
  // time() reads a coarse clock that may still give the last second for a
  // moment after the program's precise one has turned to the next.
  bool timeFound = false;
  // Times are compared as text, one second at a time. With before 100 and after 101, the seconds
  // 100, 101 and 102 are tried.
  for (std::time_t t = before; t <= after + 1 && !timeFound; ++t) {
    timeFound = clockText(t) == shown;
  }
  if (!timeFound) {
    return failure << "the clock reads \"" << shown << "\", expected a time from \""
                   << clockText(before) << "\" to \"" << clockText(after + 1) << "\"";
  }
  const std::string runs = attributeRuns(session, kClockRow, kClockColumn, kClockColumn + 12);
  // 0B is kClock, 11 on 0, and a single run of 13 means that no column of the clock differs.
  if (runs != "0B*13") {
    return failure << "the clock's attributes are " << runs << ", expected 0B*13";
  }
  return testing::AssertionSuccess();
}

std::string recordTitle(int number, int count) {
  return "MESSAGE SYSTEM RECORD NUMBER " + std::to_string(number) + " Of " + std::to_string(count);
}

// The clock text is written as given, and an empty one leaves its columns blank. Rows with neither
// title, field nor menu, such as 15 and 16, come out blank in 0F.
ExpectedRow recordScreenRow(int row, const data::ConferenceRecord& record, int number, int count,
                            std::string_view clock) {
  if (row == 6) {
    ExpectedRow out(kTitle);
    putCentred(out, recordTitle(number, count), kTitle);
    return out;
  }
  if (row >= 7 && row <= 14) {
    return ExpectedRow(kFields).put(1, fieldLine(row, record), kFields);
  }
  if (row == 17) {
    // The blanks beside the menu title are 0E while the title itself is 0B, so the two attributes
    // must stay apart.
    ExpectedRow out(attribute(14, 0));
    putCentred(out, test_support::kRecordMenuTitle, kMenuTitle);
    return out;
  }
  ExpectedRow out(kBlank);
  if (row >= 18 && row <= 25) {
    // Rows 18 to 25 use menu entries 0 to 7; the second item of an entry starts at column 50.
    const auto& items = test_support::kRecordMenu[static_cast<std::size_t>(row - 18)];
    out.put(1, items[0], kFields);
    if (!items[1].empty()) {
      out.put(50, items[1], kFields);
    }
  }
  // The clock goes in last, over whatever the menu put in those columns.
  if (row == kClockRow) {
    out.put(kClockColumn, clock, kClock);
  }
  return out;
}

testing::AssertionResult waitForRecordScreen(PtySession& session,
                                             const data::ConferenceRecord& record, int number,
                                             int count, const ExpectedRow& promptRow) {
  session.waitFor([&] {
    return static_cast<bool>(recordScreenShows(session, record, number, count, promptRow));
  });
  // The wait yields no reason for a failure, so the screen is compared once more to give the
  // caller the row that differs.
  return recordScreenShows(session, record, number, count, promptRow);
}

ExpectedRow clearedPromptRow() {
  // Once a prompt has been left, its row is blank in 05. It looks the same as the 0F blanks from
  // before the prompt, but the comparison tells them apart.
  return ExpectedRow(attribute(5, 0));
}

testing::AssertionResult recordScreenShows(const PtySession& session,
                                           const data::ConferenceRecord& record, int number,
                                           int count, const ExpectedRow& promptRow) {
  // The clock is read from the same screen it is compared with, so its text matches whatever it
  // says and only its colours are tested here. clockShowsTimeBetween tests the time.
  const std::string clock = clockShown(session);
  for (int row = 6; row <= 25; ++row) {
    auto result = row == 16
                      ? rowShows(session, row, promptRow)
                      : rowShows(session, row, recordScreenRow(row, record, number, count, clock));
    if (!result) {
      return result;
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult recordScreenShows(const PtySession& session,
                                           const data::ConferenceRecord& record, int number,
                                           int count) {
  return recordScreenShows(session, record, number, count,
                           recordScreenRow(16, record, number, count, ""));
}

}  // namespace e2e
