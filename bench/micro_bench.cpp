// In-process timings of the hot pieces: the record codec, drawing and presenting the record
// screen (into a headless terminal and a scripted one that keeps the frame), and the key
// decoder on typed text and on the escape sequences of an xterm.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/headless_terminal.h"
#include "console/key_decoder.h"
#include "console/kit.h"
#include "data/board/conference_files.h"
#include "data/board/conference_record.h"
#include "data/board/message_files.h"
#include "data/platform/file_checksum.h"
#include "data/platform/posix_file_layer.h"
#include "data/platform/shared_access.h"
#include "data/safety/board_recovery.h"
#include "data/safety/change_journal.h"
#include "data/safety/history_recorder.h"
#include "data/safety/journal_trust.h"
#include "data/safety/message_moves.h"
#include "editor/record_screen.h"
#include "support/fake_clock.h"
#include "support/scratch_dir.h"
#include "support/scripted_terminal.h"
#include "support/working_dir.h"

namespace {

data::ConferenceRecord sampleRecord() {
  data::ConferenceRecord record;
  record.security = 20;
  record.netMail = 1;
  record.setDescription("Sysop's corner and the board's news");
  record.accessEqual = 0;
  record.allPublic = 1;
  record.userDeletion = 1;
  record.packBackup = 0;
  record.purgeDays = 30;
  for (std::size_t i = 0; i < record.rest.size(); ++i) {
    record.rest[i] = static_cast<std::uint8_t>(i * 7);
  }
  return record;
}

void recordDecode(benchmark::State& state) {
  const data::RecordBytes bytes = sampleRecord().encode();
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes);
    data::ConferenceRecord record = data::ConferenceRecord::decode(bytes);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(recordDecode);

void recordEncode(benchmark::State& state) {
  const data::ConferenceRecord record = sampleRecord();
  for (auto _ : state) {
    benchmark::DoNotOptimize(record);
    data::RecordBytes bytes = record.encode();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(recordEncode);

// What a toggle costs before the terminal: decode, flip, encode.
void recordToggleRoundTrip(benchmark::State& state) {
  data::RecordBytes bytes = sampleRecord().encode();
  for (auto _ : state) {
    data::ConferenceRecord record = data::ConferenceRecord::decode(bytes);
    record.netMail = record.netMail != 0 ? 0 : 1;
    bytes = record.encode();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(recordToggleRoundTrip);

// The kit's work for one record screen; the headless terminal presents nothing, so this is
// the drawing into the cell buffer and the kit's side of present.
void drawRecordScreenHeadless(benchmark::State& state) {
  console::HeadlessTerminal terminal;
  console::Kit kit(terminal);
  data::ConferenceRecord record = sampleRecord();
  for (auto _ : state) {
    record.netMail = record.netMail != 0 ? 0 : 1;
    editor::drawRecordScreen(kit, record, 3, 256);
    kit.present();
    benchmark::DoNotOptimize(kit.buffer());
  }
}
BENCHMARK(drawRecordScreenHeadless);

// The same through the scripted terminal, which copies every presented frame.
void drawRecordScreenScripted(benchmark::State& state) {
  test_support::ScriptedTerminal terminal;
  console::Kit kit(terminal);
  data::ConferenceRecord record = sampleRecord();
  for (auto _ : state) {
    record.netMail = record.netMail != 0 ? 0 : 1;
    editor::drawRecordScreen(kit, record, 3, 256);
    kit.present();
  }
  benchmark::DoNotOptimize(terminal.lastFrame());
}
BENCHMARK(drawRecordScreenScripted);

// A whole screen cleared and drawn again: the worst case of a frame.
void fullScreenRedraw(benchmark::State& state) {
  console::HeadlessTerminal terminal;
  console::Kit kit(terminal);
  const data::ConferenceRecord record = sampleRecord();
  for (auto _ : state) {
    kit.clearScreen();
    editor::drawRecordScreen(kit, record, 3, 256);
    kit.present();
    benchmark::DoNotOptimize(kit.buffer());
  }
}
BENCHMARK(fullScreenRedraw);

void decodeTypedText(benchmark::State& state) {
  const std::string text(static_cast<std::size_t>(state.range(0)), 'n');
  for (auto _ : state) {
    benchmark::DoNotOptimize(console::decodeKeys(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(decodeTypedText)->Arg(1)->Arg(64)->Arg(4096);

// Cursor keys in application mode, function keys, UTF-8 text and SGR mouse reports.
void decodeEscapeSequences(benchmark::State& state) {
  const std::string input =
      "\x1bOA\x1bOB\x1bOH\x1bOF\x1b[5~\x1b[6~\x1bOP\x1b[15~\x1b[24~"
      "\xc3\xa9\xe2\x94\x80\x1b[<0;10;5M\x1b[<0;10;5m\x1bx";
  for (auto _ : state) {
    benchmark::DoNotOptimize(console::decodeKeys(input));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(decodeEscapeSequences);

// The decoder kept between reads, fed byte by byte as the curses terminal does.
void feedOneKey(benchmark::State& state) {
  console::KeyDecoder decoder;
  std::vector<int> keys;
  keys.reserve(16);
  for (auto _ : state) {
    keys.clear();
    decoder.feed('n', keys);
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(feedOneKey);

}  // namespace

// The look of a recovery at a delete's renames cut short half-way, on a board of state.range(0)
// conferences with their four files each: how far the renames got is found in time that grows
// with the steps, not with their square (a crafted journal of 10,000 steps once took 33 s).
void diagnoseRenamesCutShort(benchmark::State& state) {
  const auto count = static_cast<std::uint16_t>(state.range(0));
  test_support::ScratchDir dir;
  const test_support::WorkingDir home(dir.path().string());
  const std::string msgs = dir / "MSGS";
  std::filesystem::create_directory(msgs);
  for (std::int32_t conference = 1; conference <= count; ++conference) {
    for (const std::string_view extension : data::messageExtensions) {
      std::ofstream(msgs + "/" +
                    data::messageFileName(static_cast<std::int16_t>(conference), extension))
          << conference;
    }
  }
  std::ofstream("QMMCONF.$$$", std::ios::binary) << std::string(std::size_t{count} * 128, '\0');
  std::ofstream("QMMCONF.DAT", std::ios::binary)
      << std::string(std::size_t{count - 1u} * 128, '\0');
  data::PosixFileLayer layer;
  test_support::FakeClock clock;
  const data::ChecksumOutcome copy = data::checksumFile(layer, "QMMCONF.$$$");
  data::JournalStart start;
  start.operation = data::StructureChange::Delete;
  start.number = 1;
  start.countBefore = count;
  start.copySize = copy.size;
  start.copyChecksum = copy.crc;
  start.messageDirectory = "MSGS";
  start.directoryIdentity = layer.identify(msgs).identity;
  const data::MovePlan plan = data::planMessageMoves(layer, clock, msgs, start.operation, 1, count);
  if (data::startJournal(layer, start) != data::DosResult::Ok ||
      data::markJournal(layer, data::JournalPhase::Rebuilt) != data::DosResult::Ok ||
      data::markJournal(layer, data::JournalPhase::Renaming, plan.steps) != data::DosResult::Ok) {
    state.SkipWithError("the journal could not be written");
    return;
  }
  // Half of the steps made.
  for (std::size_t i = 0; i < plan.steps.size() / 2; ++i) {
    const data::MessageStep& step = plan.steps[i];
    if (step.kind == data::MessageStep::Kind::Erase) {
      std::filesystem::remove(msgs + "/" + step.from);
    } else {
      std::filesystem::rename(msgs + "/" + step.from, msgs + "/" + step.to);
    }
  }
  for (auto _ : state) {
    const data::RecoveryDiagnosis diagnosis = data::diagnoseInterruptedChange(layer, clock, msgs);
    if (diagnosis.action != data::RecoveryAction::Finish) {
      state.SkipWithError(
          (diagnosis.refusal ? data::describe(*diagnosis.refusal) : std::string("no refusal"))
              .c_str());
      return;
    }
    benchmark::DoNotOptimize(diagnosis);
  }
  state.SetComplexityN(static_cast<std::int64_t>(plan.steps.size()));
}
BENCHMARK(diagnoseRenamesCutShort)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// A field change as the editor makes it (one record read and written under its lock), without
// and with its entry in the history, on a history already 1,000 entries long; the entry's cost
// is the difference of the two.
void fieldChange(benchmark::State& state) {
  const bool recorded = state.range(0) != 0;
  test_support::ScratchDir dir;
  const test_support::WorkingDir home(dir.path().string());
  std::ofstream("QMMCONF.DAT", std::ios::binary) << std::string(std::size_t{256} * 128, '\0');
  data::PosixFileLayer layer;
  test_support::FakeClock clock;
  data::SharedAccess shared(layer, clock);
  shared.bind(data::FileKind::Conference, "QMMCONF.DAT");
  data::ConferenceFiles files(shared);
  data::HistoryRecorder recorder(layer, clock, {"sysop", ""});
  if (recorded) {
    files.recordChanged = recorder.observer();
    for (int i = 0; i < 1000; ++i) {
      recorder.recordChanged(0, data::RecordBytes{}, sampleRecord().encode(), false);
    }
  }
  std::int16_t level = 0;
  for (auto _ : state) {
    ++level;
    const data::DosResult written = files.updateConference(
        3, [level](data::ConferenceRecord& record) { record.security = level; });
    if (written != data::DosResult::Ok || recorder.failures() != 0) {
      state.SkipWithError("the change or its entry could not be written");
      return;
    }
  }
}
BENCHMARK(fieldChange)->ArgName("history")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
