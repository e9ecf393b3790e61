// What the import's reading costs on inputs built to make it slow or large, each as large as
// the import takes (4 MiB): the time to parse it and the memory the process grew to. An honest
// export of 256 conferences is timed beside them for comparison.
//   <build dir>/bench/hostile_import_bench [rounds]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/import_input.h"
#include "text/conference_csv.h"
#include "text/conference_json.h"
#include "text/conference_text.h"

namespace {

constexpr std::size_t kBoard = 256;
const std::string kHeader =
    "number,description,security,purge_age,net_mail,access_equal,all_public,user_deletion,"
    "pack_backup,extra\n";

std::string jsonOf(const std::string& conferences) {
  return R"({"format": "torv-conferences", "version": 1, "conferences": [)" + conferences + "]}\n";
}

std::string repeated(const std::string& first, const std::string& next) {
  std::string text = first;
  while (text.size() + next.size() < shell::kMostInputBytes - 100) {
    text += next;
  }
  return text;
}

std::string honestExport() {
  std::vector<text::ConferenceText> conferences;
  for (std::size_t n = 1; n <= kBoard; ++n) {
    text::ConferenceText c;
    c.number = static_cast<int>(n);
    c.description = "Conference " + std::to_string(n);
    c.rest.assign(text::kRestSize, static_cast<std::uint8_t>(n));
    conferences.push_back(c);
  }
  return text::exportJson(conferences);
}

long maxResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  struct Case {
    const char* name;
    std::string (*text)();
    bool json;
  };
  // Each input is made only for its own case, so that the peak memory a parse adds shows.
  static const Case cases[] = {
      {"an honest export of 256 conferences", honestExport, true},
      {"empty objects, a million of them", [] { return jsonOf(repeated("{}", ",{}")); }, true},
      {"one object, one key repeated",
       [] { return jsonOf("{" + repeated("\"k\":0", ",\"k\":0") + "}"); }, true},
      {"one array of zeros", [] { return jsonOf("{\"x\": [" + repeated("0", ",0") + "]}"); }, true},
      {"rows of one field", [] { return kHeader + repeated("x\n", "x\n"); }, false},
      {"one row of empty fields", [] { return kHeader + repeated(",", ","); }, false},
      {"one quoted field", [] { return kHeader + "1,\"" + repeated("x", "x") + "\"\n"; }, false},
  };
  std::printf("%-40s %10s %8s %16s\n", "input", "ms/parse", "faults", "peak grew KiB");
  for (const Case& c : cases) {
    const std::string text = c.text();
    const long before = maxResidentKilobytes();
    std::size_t faults = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
      const text::ParseResult parsed = c.json ? text::parseConferencesJson(text, kBoard)
                                              : text::parseConferencesCsv(text, kBoard);
      faults = parsed.faultCount;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("%-40s %10.1f %8zu %16ld\n", c.name, took.count() / rounds, faults,
                maxResidentKilobytes() - before);
  }
  return 0;
}
