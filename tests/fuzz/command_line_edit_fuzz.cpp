// The command-line mode from its command tail to the bytes of QMMCONF.DAT, in a scratch
// directory that is the board's home. Input: one byte (bits 0-3: the number of conference
// records, 0 to 15; bit 4: no QMMCONF.DAT at all), one byte that picks the records' bytes, the
// command tail up to the first NUL byte, then the bytes of the response file RESP.LST.
//
// What must hold, with the switches as the command text reads once the response file is in:
// the run ends with exit code 0, or with 1 (fatal error 8 without a conference file, 9 when
// "/a" names no record of the file, a refusal when "/a" is given more than once); the file
// never changes length; a refused run changes no byte; an edit changes only the record "/a"
// names, there setting the security and the purge age that fit their fields and turning over
// each flag whose switch is present, and carries every other byte through.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "data/platform/posix_file_layer.h"
#include "fuzz_support.h"
#include "shell/program.h"
#include "shell/session.h"
#include "shell/switches.h"
#include "support/fake_clock.h"
#include "support/fake_time_source.h"
#include "support/scratch_dir.h"
#include "support/scripted_terminal.h"

namespace {

namespace fs = std::filesystem;

struct Place {
  test_support::ScratchDir scratch;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
};

Place& place() {
  static Place instance;
  return instance;
}

std::vector<std::uint8_t> fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& name, const void* bytes, std::size_t size) {
  std::ofstream(name, std::ios::binary)
      .write(static_cast<const char*>(bytes), static_cast<long>(size));
}

std::uint8_t turned(std::uint8_t flag) {
  return flag == 0 ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(data, size);
  const std::uint8_t shape = input.byte();
  const std::size_t records = shape & 15;
  const bool noFile = (shape & 16) != 0;
  const std::uint8_t pattern = input.byte();
  const std::string tail(input.until(0));
  const std::string_view response = input.rest();

  // A response file named with a path, Linux or DOS, could lead anywhere on the machine; the
  // run keeps to its scratch directory.
  const std::string responseName = shell::Switches(tail).switchText("/cmdline");
  if (responseName.find_first_of("/\\") != std::string::npos ||
      (responseName.size() >= 2 && responseName[1] == ':')) {
    return 0;
  }

  Place& p = place();
  const fuzz::InDirectory here(p.scratch.path());
  std::error_code ignored;
  fs::remove("QMMCONF.DAT", ignored);
  std::vector<std::uint8_t> original(records * data::kRecordSize);
  for (std::size_t i = 0; i < original.size(); ++i) {
    // Flag bytes of 0, 1, 2 and 255 all turn up.
    const std::uint8_t step = static_cast<std::uint8_t>(i * (pattern | 1) + pattern);
    original[i] = (step & 0x30) == 0 ? 0 : (step & 0x30) == 0x10 ? step : step | 1;
  }
  if (!noFile) {
    writeFile("QMMCONF.DAT", original.data(), original.size());
  }
  writeFile("RESP.LST", response.data(), response.size());

  test_support::ScriptedTerminal terminal;
  test_support::FakeTimeSource timeSource({8, 0, 0, 0}, [&terminal] { return terminal.nowMs(); });
  // Virtual time from 08:00 that only sleeping moves on.
  test_support::FakeClock clock{8 * test_support::kHour, {.year = 1994}};
  data::PosixFileLayer layer;
  shell::Session session(terminal, clock, layer, timeSource, tail);
  const int code =
      shell::runSession(session, shell::Mode::CommandLine, shell::RunOutput{false, p.out, p.err});
  std::rewind(p.out);
  std::rewind(p.err);

  if (noFile) {
    FUZZ_CHECK(code == 1);
    FUZZ_CHECK(!fs::exists("QMMCONF.DAT"));
    return 0;
  }
  const std::vector<std::uint8_t> after = fileBytes("QMMCONF.DAT");
  FUZZ_CHECK(after.size() == original.size());

  const shell::Switches& switches = session.switches;
  if (switches.responseCutShort()) {
    // A response file whose words do not all fit is refused, changing nothing.
    FUZZ_CHECK(code == 1);
    FUZZ_CHECK(after == original);
    return 0;
  }
  if (switches.switchCount("/a", shell::SwitchKind::Value) > 1) {
    // Two conference numbers are refused, changing nothing.
    FUZZ_CHECK(code == 1);
    FUZZ_CHECK(after == original);
    return 0;
  }
  const std::int32_t number = switches.switchNumber("/a");
  const bool named = !switches.switchText("/a").empty() && number >= 1 &&
                     static_cast<std::size_t>(number) <= records;
  if (!named) {
    FUZZ_CHECK(code == 1);
    FUZZ_CHECK(after == original);
    return 0;
  }
  FUZZ_CHECK(code == 0);

  std::vector<std::uint8_t> expected = original;
  std::uint8_t* r = expected.data() + static_cast<std::size_t>(number - 1) * data::kRecordSize;
  const std::int32_t security = switches.switchNumber("/s");
  if (security != 0 && security >= std::numeric_limits<std::int16_t>::min() &&
      security <= std::numeric_limits<std::int16_t>::max()) {
    const auto word = static_cast<std::uint16_t>(security);
    r[0] = static_cast<std::uint8_t>(word & 0xFF);
    r[1] = static_cast<std::uint8_t>(word >> 8);
  }
  const std::int32_t purge = switches.switchNumber("/o");
  if (purge >= 1 && purge <= 65535) {
    r[48] = static_cast<std::uint8_t>(purge & 0xFF);
    r[49] = static_cast<std::uint8_t>(purge >> 8);
  }
  const std::pair<const char*, std::size_t> flags[] = {
      {"/n", 2}, {"/#", 44}, {"/p", 45}, {"/u", 46}, {"/b", 47}};
  for (const auto& [name, offset] : flags) {
    if (switches.switchPresent(name)) {
      r[offset] = turned(r[offset]);
    }
  }
  FUZZ_CHECK(after == expected);
  return 0;
}
