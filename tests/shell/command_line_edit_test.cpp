// The command-line edit on a real conference file: which switches change which bytes, that all
// of them reach the file in one write, and which command lines are refused with fatal error 9.
#include "data/safety/structure_hold.h"
#include "faulty_file_layer.h"
#include "session_fixture.h"

namespace shell {
namespace {

class CommandLineEdit : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    writeBytes("QMMCONF.DAT", fiveRecordBoard());
  }
  int edit(const std::string& tail) {
    layer.writes = 0;
    return run(layer, Mode::CommandLine, false, tail);
  }

  WatchedFileLayer layer;
};

TEST_F(CommandLineEdit, SwitchesChangeTheirBytesAndNothingElse) {
  // Every case is one write of the record, whatever the switches: the record's bytes reach the
  // file once.
  struct Case {
    std::string tail;
    std::vector<std::pair<std::size_t, std::uint8_t>> changes;  // offsets in record 3
  };
  const Case cases[] = {
      {" /a:3 /n", {{2, 1}}},
      {" /a:3 /n /n", {{2, 1}}},  // presence is all that counts
      {" /a:3 /n:1", {}},         // /n with a colon is no flag
      {" /a:3 /s:0", {}},
      {" /a:3 /o:1", {{48, 1}, {49, 0}}},  // below the editor's limit of 3
      {" -A:3 /s=20 /b", {{0, 20}, {1, 0}, {47, 1}}},
      {" /a:3 /s:'-5'", {{0, 0xFB}, {1, 0xFF}}},
      {" /a:3 /s:$3E7 /o=365", {{0, 0xE7}, {1, 0x03}, {48, 0x6D}, {49, 0x01}}},
      // Values that do not fit their fields leave them alone.
      {" /a:3 /s:40000 /o:70000", {}},
      {" /a:3 /o:'-5'", {}},
      // Every flag in its order.
      {" /a:3 /u /p /n /b /#", {{44, 0}, {47, 1}, {2, 1}, {45, 0}, {46, 0}}},
  };
  const std::vector<std::uint8_t> original = fiveRecordBoard();
  for (const Case& c : cases) {
    writeBytes("QMMCONF.DAT", original);
    ASSERT_EQ(edit(c.tail), 0) << c.tail;
    std::vector<std::uint8_t> expected = original;
    for (const auto& [offset, value] : c.changes) {
      if (offset == 45 || offset == 46) {
        // Flags that were not 0 in the fixture turn to 0.
        expected[2 * 128 + offset] = original[2 * 128 + offset] == 0 ? 1 : 0;
      } else {
        expected[2 * 128 + offset] = value;
      }
    }
    EXPECT_EQ(fileBytes(), expected) << c.tail;
    EXPECT_EQ(layer.writes, 1) << c.tail;
  }
}

// Every combination of the flag switches, with and without the value switches, through the
// fault-injecting layer: the record is read and written once, under one open that reads, writes
// and denies all and one lock of its 128 bytes, and its bytes are those that the switches give
// when each is applied to the record as it was read.
TEST_F(CommandLineEdit, EveryCombinationOfSwitchesIsOneWriteOfTheSameBytes) {
  struct FlagSwitch {
    const char* name;
    std::size_t offset;
  };
  const FlagSwitch flags[] = {{"/#", 44}, {"/b", 47}, {"/n", 2}, {"/p", 45}, {"/u", 46}};
  const std::vector<std::uint8_t> original = fiveRecordBoard();
  for (const bool security : {false, true}) {
    for (const bool purge : {false, true}) {
      for (unsigned chosen = 0; chosen < 32; ++chosen) {
        std::string tail = " /a:3";
        std::vector<std::uint8_t> expected = original;
        if (security) {
          tail += " /s:777";
          expected[2 * 128 + 0] = 0x09;
          expected[2 * 128 + 1] = 0x03;
        }
        if (purge) {
          tail += " /o:30";
          expected[2 * 128 + 48] = 30;
          expected[2 * 128 + 49] = 0;
        }
        for (unsigned i = 0; i < 5; ++i) {
          if ((chosen & (1u << i)) != 0) {
            tail += std::string(" ") + flags[i].name;
            std::uint8_t& flag = expected[2 * 128 + flags[i].offset];
            flag = original[2 * 128 + flags[i].offset] == 0 ? 1 : 0;
          }
        }
        writeBytes("QMMCONF.DAT", original);
        data_test::FaultyFileLayer counted(files);
        ASSERT_EQ(run(counted, Mode::CommandLine, false, tail), 0) << tail;
        EXPECT_EQ(fileBytes(), expected) << tail;
        using Op = data_test::FaultyFileLayer::Op;
        EXPECT_EQ(counted.count(Op::Write), 1) << tail;
        const auto forChange = [](const data_test::FaultyFileLayer::Call& call) {
          return call.op == Op::Open && call.code == 0x12;
        };
        EXPECT_EQ(std::count_if(counted.calls.begin(), counted.calls.end(), forChange), 1) << tail;
        const auto recordLock = [](const data_test::FaultyFileLayer::Call& call) {
          return call.op == Op::Lock &&
                 call.code == static_cast<std::uint8_t>(data::LockCode::Lock);
        };
        EXPECT_EQ(std::count_if(counted.calls.begin(), counted.calls.end(), recordLock), 1) << tail;
      }
    }
  }
}

// A node writes the record just after torv has written it, while the run is still going: one
// of the fields of the switches, and one of its own. Nothing of it is written over, as the
// switches' bytes went in the run's one write; a second write of the same switches would have
// put the flag back.
TEST_F(CommandLineEdit, ANodesWriteAfterTheEditsWriteIsNotLost) {
  // Runs the node's write at the first close of QMMCONF.DAT after a write to it.
  class NodeWritesAfterTorv final : public test_support::ForwardingFileLayer {
   public:
    NodeWritesAfterTorv(data::FileLayer& inner, std::function<void()> node)
        : ForwardingFileLayer(inner), node_(std::move(node)) {}
    data::TransferOutcome writeAt(data::FileHandle h, std::uint64_t offset,
                                  std::span<const std::uint8_t> bytes) override {
      written_ = true;
      return ForwardingFileLayer::writeAt(h, offset, bytes);
    }
    data::DosResult close(data::FileHandle h) override {
      const data::DosResult closed = ForwardingFileLayer::close(h);
      if (written_ && !done_) {
        done_ = true;
        node_();
      }
      return closed;
    }

   private:
    std::function<void()> node_;
    bool written_ = false;
    bool done_ = false;
  };
  std::vector<std::uint8_t> theirs;
  NodeWritesAfterTorv layer(files, [&] {
    theirs = fileBytes();
    theirs[2 * 128 + 2] = 0;     // Net-Mail off again
    theirs[2 * 128 + 100] = 42;  // a byte of its own
    writeBytes("QMMCONF.DAT", theirs);
  });
  ASSERT_EQ(run(layer, Mode::CommandLine, false, " /a:3 /n /p /s:77"), 0);
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(fileBytes(), theirs);
}

// Whichever of the run's writes fails, the run ends with fatal error 3 and not one switch is on
// the disk, however many there are: the switches go in together or not at all.
TEST_F(CommandLineEdit, AFailedWriteIsFatal3AndLeavesEverySwitchUnwritten) {
  using Op = data_test::FaultyFileLayer::Op;
  for (const std::string tail : {" /a:3 /n", " /a:3 /s:77 /o:30 /# /b /n /p /u"}) {
    writeBytes("QMMCONF.DAT", fiveRecordBoard());
    data_test::FaultyFileLayer whole(files);
    ASSERT_EQ(run(whole, Mode::CommandLine, false, tail), 0) << tail;
    const int writes = whole.count(Op::Write);
    for (int before = 0; before < writes; ++before) {
      writeBytes("QMMCONF.DAT", fiveRecordBoard());
      data_test::FaultyFileLayer failing(files);
      failing.failAfter(Op::Write, data::DosResult::WriteFault, before);
      EXPECT_EQ(run(failing, Mode::CommandLine, false, tail), 1) << tail << " " << before;
      const std::string err = contents(err_);
      const std::string message = "An error occurred writing to QMMCONF.DAT!\n";
      ASSERT_GE(err.size(), message.size()) << tail;
      EXPECT_EQ(err.substr(err.size() - message.size()), message) << tail;
      EXPECT_EQ(fileBytes(), fiveRecordBoard()) << tail << " " << before;
    }
  }
}

TEST_F(CommandLineEdit, RunningAFlipTwiceGivesTheFileBack) {
  ASSERT_EQ(edit(" /a:3 /n"), 0);
  EXPECT_NE(fileBytes(), fiveRecordBoard());
  ASSERT_EQ(edit(" /a:3 /n"), 0);
  EXPECT_EQ(fileBytes(), fiveRecordBoard());
}

// A number written as one that names no conference is told which there are, on the line after
// the message; a missing number or a word is not.
TEST_F(CommandLineEdit, WithoutAValidConferenceNumberItIsFatal9AndWritesNothing) {
  struct Case {
    std::string tail;
    std::string number;  // the line's number, or none
  };
  const Case refused[] = {
      {" /s:50", ""},
      {" /a 3 /n", ""},
      {" /a:0 /n", "0"},
      {" /a:6 /n", "6"},
      {" /a:-1 /n", ""},  // the minus ends the value: /a: alone
      {" /a:'-1' /n", "-1"},
      {" /a:$FF /n", "$FF"},
      {" /a:99999999999 /n", "99999999999"},  // too big to read, a number all the same
      {" /a:x /n", ""},
      {" /a:$ /n", ""},
      {" /a: /n", ""},
      {" /a:65539 /n", "65539"},
      {" /cmdline=NONE.LST /n", ""},  // a missing response file is passed over
  };
  for (const auto& [tail, number] : refused) {
    EXPECT_EQ(edit(tail), 1) << tail;
    const std::string err = contents(err_);
    const std::string message = "You must specify a Conference Number on the command line!\n" +
                                (number.empty() ? std::string()
                                                : "torv: no conference " + number +
                                                      "; QMMCONF.DAT holds conferences 1 to 5\n");
    ASSERT_GE(err.size(), message.size()) << tail;
    EXPECT_EQ(err.substr(err.size() - message.size()), message) << tail;
    EXPECT_EQ(layer.writes, 0) << tail;
    EXPECT_EQ(fileBytes(), fiveRecordBoard()) << tail;
  }
}

// A record that cannot be read is not in memory: writing it back with the changes would put
// zeros in the conference's place. The run stops with the fatal error for reading instead.
TEST_F(CommandLineEdit, ARecordThatCannotBeReadIsFatal2AndNothingIsWritten) {
  for (const data::DosResult fault : {data::DosResult::ReadFault, data::DosResult::AccessDenied,
                                      data::DosResult::DriveNotReady}) {
    layer.readFault = fault;
    EXPECT_EQ(edit(" /a:3 /n /s:20"), 1) << data::dosNumber(fault);
    const std::string err = contents(err_);
    const std::string message = "An error occurred reading QMMCONF.DAT!\n";
    ASSERT_GE(err.size(), message.size());
    EXPECT_EQ(err.substr(err.size() - message.size()), message);
    EXPECT_EQ(layer.writes, 0);
    EXPECT_EQ(fileBytes(), fiveRecordBoard());
  }
}

// A node writes the record between torv's read and its write (as it may while torv waits for
// its write to be let in): what the node wrote stays, and only the switches' bytes change.
TEST_F(CommandLineEdit, ANodesWriteSinceTheReadIsKept) {
  std::vector<std::uint8_t> theirs = fiveRecordBoard();
  const std::string description = "Written by a node";
  theirs[2 * 128 + 3] = static_cast<std::uint8_t>(description.size());
  std::copy(description.begin(), description.end(), theirs.begin() + 2 * 128 + 4);
  theirs[2 * 128 + 100] = 0x5A;
  bool written = false;
  layer.onOpen = [&](const std::string& path, std::uint8_t mode) {
    // The first open for the change, which reads and writes and denies all.
    if (!written && mode == 0x12 && fs::path(path).filename() == "QMMCONF.DAT") {
      writeBytes("QMMCONF.DAT", theirs);
      written = true;
    }
  };
  ASSERT_EQ(edit(" /a:3 /s:77 /n"), 0);
  std::vector<std::uint8_t> expected = theirs;
  expected[2 * 128 + 0] = 77;
  expected[2 * 128 + 1] = 0;
  expected[2 * 128 + 2] = 1;
  EXPECT_EQ(fileBytes(), expected);
}

// Another torv changes the numbering after this run counted the conferences. Where that moved
// conference 3 (a delete or insert in front of it), writing "3" would change another
// conference: the write is refused under its own open, the fatal error says why, and the board
// is as the other torv left it. A change behind it, or an add, moves no number: the edit goes on.
TEST_F(CommandLineEdit, AConferenceRenumberedByAnotherTorvIsNotWritten) {
  using Kind = data::StructureEvent::Kind;
  struct Case {
    Kind kind;
    std::int32_t number;
    bool refused;
  };
  const Case cases[] = {{Kind::Delete, 2, true},  {Kind::Insert, 3, true},
                        {Kind::Delete, 3, true},  {Kind::Renumbered, 0, true},
                        {Kind::Delete, 4, false}, {Kind::Insert, 4, false},
                        {Kind::Add, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.number);
    static_cast<void>(std::remove("QMMCONF.LCK"));
    // The records as the other torv leaves them; only the stamp tells this run what moved.
    std::vector<std::uint8_t> theirs = fiveRecordBoard();
    theirs[3 * 128 + 100] = 0x5A;
    writeBytes("QMMCONF.DAT", fiveRecordBoard());
    bool changed = false;
    layer.onOpen = [&](const std::string& path, std::uint8_t mode) {
      if (!changed && mode == 0x12 && fs::path(path).filename() == "QMMCONF.DAT") {
        changed = true;
        data::PosixFileLayer other;
        data::StructureHold hold = data::StructureHold::take(other);
        ASSERT_TRUE(hold.held());
        writeBytes("QMMCONF.DAT", theirs);
        ASSERT_TRUE(hold.recordChange(c.kind, c.number).has_value());
      }
    };
    EXPECT_EQ(edit(" /a:3 /s:77 /n"), c.refused ? 1 : 0);
    ASSERT_TRUE(changed);
    std::vector<std::uint8_t> expected = theirs;
    if (c.refused) {
      const std::string err = contents(err_);
      EXPECT_NE(err.find("An error occurred writing to QMMCONF.DAT!"), std::string::npos) << err;
      EXPECT_NE(err.find("another torv changed the conference areas' numbering"), std::string::npos)
          << err;
      EXPECT_EQ(layer.writes, 0);
    } else {
      expected[2 * 128 + 0] = 77;
      expected[2 * 128 + 1] = 0;
      expected[2 * 128 + 2] = 1;
    }
    EXPECT_EQ(fileBytes(), expected);
  }
}

// A record lock that another program keeps for more than ten seconds: nothing is written, and
// the run ends with the fatal error for writing instead of as if the record had changed.
TEST_F(CommandLineEdit, AWriteRefusedForTenSecondsIsFatal3AndWritesNothing) {
  layer.lockFault = data::DosResult::AccessDenied;
  EXPECT_EQ(edit(" /a:3 /n"), 1);
  const std::string err = contents(err_);
  const std::string message = "An error occurred writing to QMMCONF.DAT!\n";
  ASSERT_GE(err.size(), message.size()) << err;
  EXPECT_EQ(err.substr(err.size() - message.size()), message);
  EXPECT_EQ(layer.writes, 0);
  EXPECT_EQ(fileBytes(), fiveRecordBoard());
  // Retried every 625 ms while fewer than ten whole seconds had passed.
  EXPECT_GE(clock.elapsedSleepMs(), 10000);
  EXPECT_LT(clock.elapsedSleepMs(), 11000);
}

TEST_F(CommandLineEdit, TheResponseFileAddsSwitches) {
  std::ofstream("EDIT.LST") << "/a:2 /p\n";
  ASSERT_EQ(edit(" /cmdline=EDIT.LST"), 0);
  std::vector<std::uint8_t> expected = fiveRecordBoard();
  expected[128 + 45] = expected[128 + 45] == 0 ? 1 : 0;
  EXPECT_EQ(fileBytes(), expected);
}

// Two conference numbers in one command text are refused before anything is drawn or any
// file opened: the lookups would take the first and put every switch on that conference.
TEST_F(CommandLineEdit, MoreThanOneConferenceNumberIsRefusedAndNothingIsTouched) {
  std::ofstream("TWO.LST") << "/a:2 /p\n/a:4 /n\n";
  std::ofstream("ONE.LST") << "-A=4 /n\n";
  const std::string refused[] = {
      " /cmdline=TWO.LST", " /a:2 /p /a:4 /n", " /a:2 /p -A=4 /n", " /a:2 /p /cmdline=ONE.LST",
      " /a:2/a:2 /n",  // even the same number twice
  };
  for (const std::string& tail : refused) {
    terminal = test_support::ScriptedTerminal();
    layer.opened.clear();
    EXPECT_EQ(edit(tail), 1) << tail;
    EXPECT_EQ(contents(err_),
              "torv: the command text names more than one conference (/a:N); edit one conference "
              "a run; nothing was changed\n")
        << tail;
    EXPECT_EQ(contents(out_), "") << tail;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(terminal.lastFrame().rowText(row), std::string(80, ' ')) << tail << " " << row;
    }
    for (const std::string& path : layer.opened) {
      EXPECT_NE(fs::path(path).filename(), "QMMCONF.DAT") << tail;
    }
    EXPECT_EQ(layer.writes, 0) << tail;
    EXPECT_EQ(fileBytes(), fiveRecordBoard()) << tail;
    std::rewind(err_);
  }
}

// Only a value switch names a conference: /a without its colon, and longer names, do not.
TEST_F(CommandLineEdit, OneConferenceNumberAmongLookAlikesIsEdited) {
  ASSERT_EQ(edit(" /a 3 /ab:4 /a:2 /p"), 0);
  std::vector<std::uint8_t> expected = fiveRecordBoard();
  expected[128 + 45] = expected[128 + 45] == 0 ? 1 : 0;
  EXPECT_EQ(fileBytes(), expected);
}

// The record index is a signed 16-bit number: a conference above 32767 would wrap to a negative
// index even in a file that holds it, so it is refused as one outside the file is.
TEST_F(CommandLineEdit, ConferenceNumbersAbove32767AreFatal9) {
  constexpr std::uintmax_t kManyRecords = 40000;
  fs::resize_file("QMMCONF.DAT", kManyRecords * 128);  // sparse: all zeros after the five
  const std::vector<std::uint8_t> original = fileBytes();
  for (const std::string number : {"32768", "40000", "$9C40"}) {
    const std::string tail = " /a:" + number + " /n";
    EXPECT_EQ(edit(tail), 1) << tail;
    const std::string err = contents(err_);
    // The line after the message gives the numbers torv can name.
    const std::string message =
        "You must specify a Conference Number on the command line!\ntorv: no conference " + number +
        "; QMMCONF.DAT holds conferences 1 to 32767\n";
    ASSERT_GE(err.size(), message.size()) << tail;
    EXPECT_EQ(err.substr(err.size() - message.size()), message) << tail;
    EXPECT_EQ(layer.writes, 0) << tail;
    EXPECT_EQ(fileBytes(), original) << tail;
  }
  // The highest number that fits is edited where it belongs.
  ASSERT_EQ(edit(" /a:32767 /n"), 0);
  std::vector<std::uint8_t> expected = original;
  expected[32766 * 128 + 2] = 1;
  EXPECT_EQ(fileBytes(), expected);
}

// A response file that opened but could not be read or closed stops the run with a run-time
// error at LoadResponseFile, before the conference file is opened; the file is closed all the
// same.
TEST_F(CommandLineEdit, AResponseFileThatFailsAfterItsOpenIsARuntimeError) {
  std::ofstream("EDIT.LST") << "/a:2 /p\n";
  struct Case {
    const char* what;
    data::DosResult readFault;
    data::DosResult closeFault;
  };
  const Case cases[] = {
      {"the close", data::DosResult::Ok, data::DosResult::GeneralFailure},
      {"the close, not ready", data::DosResult::Ok, data::DosResult::DriveNotReady},
      {"the read", data::DosResult::ReadFault, data::DosResult::Ok},
      {"the read before a failed close", data::DosResult::ReadFault, data::DosResult::WriteFault},
  };
  for (const Case& c : cases) {
    layer.readFault = c.readFault;
    layer.closeFaultName = "EDIT.LST";
    layer.closeFault = c.closeFault;
    layer.opened.clear();
    layer.closes = 0;
    const data::DosResult reported =
        c.readFault != data::DosResult::Ok ? c.readFault : c.closeFault;
    EXPECT_EQ(edit(" /cmdline=EDIT.LST"), data::dosNumber(reported)) << c.what;
    EXPECT_EQ(contents(out_), "Runtime error " + std::to_string(data::dosNumber(reported)) +
                                  " at LoadResponseFile.\n")
        << c.what;
    ASSERT_EQ(layer.opened.size(), 1U) << c.what;
    EXPECT_EQ(fs::path(layer.opened[0]).filename(), "EDIT.LST") << c.what;
    EXPECT_EQ(layer.closes, 1) << c.what;
    EXPECT_EQ(layer.writes, 0) << c.what;
    EXPECT_EQ(fileBytes(), fiveRecordBoard()) << c.what;
    std::rewind(out_);
  }
}

TEST_F(CommandLineEdit, TheLastConferenceCanBeEdited) {
  ASSERT_EQ(edit(" /a:5 /b"), 0);
  std::vector<std::uint8_t> expected = fiveRecordBoard();
  expected[4 * 128 + 47] = expected[4 * 128 + 47] == 0 ? 1 : 0;
  EXPECT_EQ(fileBytes(), expected);
}

}  // namespace
}  // namespace shell
