// Checks shared by the insert and delete tests: the message directory's files with their
// bytes, the renames the file layer saw, the warnings shown, and the program's stops.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_rig.h"
#include "support/program_stop.h"

namespace editor_test {

using Op = data_test::FaultyFileLayer::Op;
using test_support::stopOf;
using Files = std::map<std::string, std::string>;

inline constexpr std::string_view kExtensions[] = {".DAT", ".IDX", ".LMR", ".PTR"};

// Every file in the message directory, by name, with its bytes.
inline Files messageDirectory(const EditorRig& rig) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(rig.board.messageDir)) {
    const std::vector<std::uint8_t> bytes = data_test::readBytes(entry.path().string());
    files[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }
  return files;
}

// The message directory when number n carries the demo files of conference holders[n - 1]
// (0: no files for that number).
inline Files holding(const std::vector<int>& holders,
                     fixtures::NameCase nameCase = fixtures::NameCase::Upper) {
  Files files;
  for (std::size_t n = 1; n <= holders.size(); ++n) {
    if (holders[n - 1] == 0) {
      continue;
    }
    for (const std::string_view extension : kExtensions) {
      files[fixtures::messageFileName(static_cast<int>(n), extension, nameCase)] =
          fixtures::demoMessageFileContents(holders[n - 1], extension);
    }
  }
  return files;
}

// Whether a path names a message-base file (QMMSGnn.*, in any case): the calls on the backups
// and the journal are not the moves these checks are about.
inline bool isMessageFile(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.size() > 5 && (name.compare(0, 5, "QMMSG") == 0 || name.compare(0, 5, "qmmsg") == 0);
}

// The renames of message-base files the file layer saw, as "old -> new" file names, in order.
inline std::vector<std::string> renames(const EditorRig& rig) {
  std::vector<std::string> seen;
  for (const auto& call : rig.layer.calls) {
    if (call.op == Op::Rename && isMessageFile(call.path)) {
      seen.push_back(std::filesystem::path(call.path).filename().string() + " -> " +
                     std::filesystem::path(call.newPath).filename().string());
    }
  }
  return seen;
}

// The renames of moving whole conferences from -> to, in the order given.
inline std::vector<std::string> moves(const std::vector<std::pair<int, int>>& steps,
                                      fixtures::NameCase nameCase = fixtures::NameCase::Upper) {
  std::vector<std::string> expected;
  for (const auto& [from, to] : steps) {
    for (const std::string_view extension : kExtensions) {
      expected.push_back(fixtures::messageFileName(from, extension, nameCase) + " -> " +
                         fixtures::messageFileName(to, extension, nameCase));
    }
  }
  return expected;
}

inline std::vector<std::uint8_t> fileOf(const std::vector<data::ConferenceRecord>& records) {
  std::vector<std::uint8_t> bytes;
  for (const data::ConferenceRecord& record : records) {
    const std::vector<std::uint8_t> one = recordBytes(record);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

inline std::vector<std::uint8_t> workingCopy(const EditorRig& rig) {
  return data_test::readBytes((rig.board.home / "QMMCONF.$$$").string());
}

inline std::vector<std::string> warningsShown(const EditorRig& rig) {
  std::vector<std::string> texts;
  // Each warning pauses in steps of 100 ms, showing it; in the order they first showed.
  for (const auto& wait : rig.terminal.waits) {
    if (wait.limit == 100) {
      for (int row = 8; row <= 11; ++row) {
        // A warning off row 8 is written over what the row held, so only up to its end.
        std::string text = wait.shown.rowText(row);
        text = text.substr(0, text.find("!!") == std::string::npos ? 80 : text.find("!!") + 2);
        if (text.starts_with("Can not find ") &&
            std::find(texts.begin(), texts.end(), text) == texts.end()) {
          texts.push_back(text);
        }
      }
    }
  }
  return texts;
}

}  // namespace editor_test
