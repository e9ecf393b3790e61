// The banner and the closing screen, cell by cell.
#include "tests/e2e/torv_screens.h"

#include <string>

namespace e2e {
namespace {

constexpr std::uint8_t kFrame = attribute(12, 1);
constexpr std::uint8_t kBannerText = attribute(10, 1);
constexpr std::uint8_t kClosingBox = attribute(1, 5);
constexpr std::uint8_t kBlank = attribute(15, 0);

void putBetween(ExpectedRow& row, int left, int right, std::string_view text, std::uint8_t attr) {
  row.put(centredBetweenColumn(left, right, text), text, attr);
}

void putCentred(ExpectedRow& row, std::string_view text, std::uint8_t attr) {
  row.put(centredColumn(text), text, attr);
}

}  // namespace

ExpectedRow bannerRow(int row, std::string_view date) {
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

testing::AssertionResult bannerShows(const PtySession& session, int lastRow, std::time_t before,
                                     std::time_t after) {
  const std::string dateBefore = bannerDate(before);
  const std::string dateAfter = bannerDate(after);
  for (int row = 1; row <= lastRow; ++row) {
    auto result = rowShows(session, row, bannerRow(row, dateBefore));
    if (!result && row == 4 && dateAfter != dateBefore) {
      result = rowShows(session, row, bannerRow(row, dateAfter));
    }
    if (!result) {
      return result;
    }
  }
  return testing::AssertionSuccess();
}

ExpectedRow closingRow(int row) {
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

}  // namespace e2e
