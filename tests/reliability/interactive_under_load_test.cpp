// A scripted interactive session of torv in a pseudo-terminal while eight nodes load the
// board: it steps through every conference with +, flipping flags and typing a security
// level, a purge age and a description on the way, and adds two conferences, the first time
// after a node has marked a caller on (torv shows its busy warning and adds nothing) and the
// node has marked the caller off again. torv ends with exit code 0, no node reads a torn
// record or waits past 10 seconds, the record count grows only by the two adds, and every
// record is whole, those that only torv writes exactly as its commands made them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/programs.h"
#include "tests/e2e/torv_screens.h"
#include "tests/reliability/live_board.h"
#include "tools/node_records.h"

namespace reliability {
namespace {

constexpr std::string_view kBusyWarning =
    "You Can Not Modify Conference Areas While BBS Is In Use!";

testing::AssertionResult markCaller(const LiveBoard& live, const char* onOrOff) {
  e2e::HelperProcess node(
      torvNodeProgram(),
      {live.home().string(), "--node", std::to_string(kSpareNode), "caller", onOrOff}, live.home());
  const auto status = node.waitExit();
  if (!status || *status != e2e::ExitStatus::exitedWith(0) ||
      node.output().find("done") == std::string::npos) {
    return testing::AssertionFailure() << "caller " << onOrOff << ": " << node.output();
  }
  return testing::AssertionSuccess();
}

// Waits for a prompt on row 16 and answers it.
testing::AssertionResult answer(e2e::PtySession& torv, std::string_view prompt,
                                std::string_view keys) {
  if (!torv.waitForRowText(16, prompt)) {
    return testing::AssertionFailure() << "no prompt \"" << prompt << "\"\n" << torv.screenText();
  }
  torv.sendText(keys);
  return testing::AssertionSuccess();
}

void setWord(data::RecordBytes& record, std::size_t offset, int value) {
  record[offset] = static_cast<std::uint8_t>(value & 0xFF);
  record[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

TEST(InteractiveUnderLoad, EditsAndAddsWhileNodesWorkLeaveEveryRecordWhole) {
  LiveBoard live;
  std::vector<data::RecordBytes> torvOnly;
  for (int i = kNodeWrittenRecords; i < kConferences; ++i) {
    torvOnly.push_back(initialRecord(i));
  }
  const double seconds = stressSeconds(8);
  NodeFleet fleet(live, kNodes, seconds, 2);
  ASSERT_TRUE(fleet.started());

  e2e::PtySession torv(e2e::torvOn(live.board()));
  int count = kConferences;
  int current = 1;
  ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(current, count))) << torv.screenText();

  const std::string description = std::string(node_records::kTorvDescription) + "\r";
  constexpr char kCommands[] = {'n', 's', 'p', 'o', 'u', 'm', '#', 'b', 'N'};
  int steps = 0;
  int adds = 0;
  bool refusedWhileBusy = false;
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end || adds < 2) {
    data::RecordBytes* model =
        current > kNodeWrittenRecords
            ? &torvOnly[static_cast<std::size_t>(current - 1 - kNodeWrittenRecords)]
            : nullptr;
    const char command = kCommands[steps % std::size(kCommands)];
    switch (command) {
      case 's':
        torv.sendChar('s');
        ASSERT_TRUE(answer(torv, "New Security Level for Conference? ", "777\r"));
        if (model != nullptr) {
          setWord(*model, 0, node_records::kTorvSecurity);
        }
        break;
      case 'o':
        torv.sendChar('O');
        ASSERT_TRUE(answer(torv, "Purge Messages Older Than? ", "200\r"));
        if (model != nullptr) {
          setWord(*model, 48, node_records::kTorvPurgeDays);
        }
        break;
      case 'm':
        torv.sendChar('m');
        ASSERT_TRUE(answer(torv, "New Description for Conference? ", description));
        if (model != nullptr) {
          (*model)[3] = static_cast<std::uint8_t>(node_records::kTorvDescription.size());
          std::copy(node_records::kTorvDescription.begin(), node_records::kTorvDescription.end(),
                    model->begin() + 4);
        }
        break;
      default: {
        torv.sendChar(static_cast<char32_t>(command));
        const std::size_t flag = command == 'n' || command == 'N' ? 2
                                 : command == '#'                 ? 44
                                 : command == 'p'                 ? 45
                                 : command == 'u'                 ? 46
                                                                  : 47;
        if (model != nullptr) {
          (*model)[flag] = (*model)[flag] == 0 ? 1 : 0;
        }
      }
    }
    ++steps;

    // An add from a conference that only torv writes, so the new record is foretold too.
    if (model != nullptr && adds < 2 && current == kNodeWrittenRecords + 2 + adds) {
      if (!refusedWhileBusy) {
        ASSERT_TRUE(markCaller(live, "on"));
        torv.sendChar('a');
        ASSERT_TRUE(torv.waitForRowText(16, kBusyWarning)) << torv.screenText();
        torv.sendChar(' ');  // ends the warning early and is used up
        ASSERT_TRUE(torv.waitFor([&] {
          return torv.rowText(16).find(kBusyWarning) == std::string::npos;
        })) << torv.screenText();
        ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(current, count))) << torv.screenText();
        ASSERT_TRUE(markCaller(live, "off"));
        refusedWhileBusy = true;
      }
      torv.sendChar('A');
      ASSERT_TRUE(answer(torv, "Description for New Conference? ",
                         std::string(node_records::kAddedDescription) + "\r"));
      ASSERT_TRUE(answer(torv, "Security Level for New Area? ", "321\r"));
      data::RecordBytes added = *model;
      added[3] = static_cast<std::uint8_t>(node_records::kAddedDescription.size());
      std::copy(node_records::kAddedDescription.begin(), node_records::kAddedDescription.end(),
                added.begin() + 4);
      setWord(added, 0, node_records::kAddedSecurity);
      added[2] = 0;
      added[45] = 0;
      added[44] = 0;
      added[46] = 1;
      added[47] = 1;
      setWord(added, 48, node_records::kAddedPurgeDays);
      torvOnly.push_back(added);
      ++count;
      ++adds;
      current = count;
      ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(current, count))) << torv.screenText();
    }

    torv.sendChar('+');
    current = current % count + 1;
    ASSERT_TRUE(torv.waitForRowText(6, e2e::recordTitle(current, count)))
        << "step " << steps << "\n"
        << torv.screenText();
  }
  torv.sendChar('q');
  const auto status = torv.waitExit(std::chrono::seconds(60));
  ASSERT_TRUE(status) << "torv did not end\n" << torv.screenText();
  EXPECT_EQ(*status, e2e::ExitStatus::exitedWith(0)) << torv.screenText();
  EXPECT_EQ(torv.terminalOutput().find("Runtime error"), std::string::npos) << torv.screenText();

  FleetFigures figures;
  EXPECT_TRUE(fleet.stopAndCheck(kConferences, kConferences + 2, figures));
  int flipped = 0;
  int edited = 0;
  EXPECT_TRUE(boardIsWhole(live.records(), torvOnly, &flipped, &edited));
  std::printf(
      "[ figures  ] %d nodes, %.0f s, %d torv commands and 2 adds in one session, %s, "
      "records flipped by torv=%d, edited=%d\n",
      kNodes, seconds, steps, figures.text().c_str(), flipped, edited);
}

}  // namespace
}  // namespace reliability
