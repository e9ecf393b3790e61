// In-process timings of the hot pieces: the record codec, drawing and presenting the record
// screen (into a headless terminal and a scripted one that keeps the frame), and the key
// decoder on typed text and on the escape sequences of an xterm.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/headless_terminal.h"
#include "console/key_decoder.h"
#include "console/kit.h"
#include "data/conference_record.h"
#include "editor/record_screen.h"
#include "support/scripted_terminal.h"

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

BENCHMARK_MAIN();
