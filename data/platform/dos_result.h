// DOS result numbers, and the one mapping from a system error to them.
#pragma once

#include <cstdint>
#include <string>

namespace data {

// The I/O results the program sees: DOS error numbers, the file layer's own 100 to 105, and
// 150 + a code for disk-level errors that DOS would have put to the operator.
// The formatter takes the attribute for the start of a braced value.
// clang-format off
enum class [[nodiscard]] DosResult : std::int16_t {
  Ok = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  InvalidAccess = 12,
  // A drive letter with no directory behind it (no TORV_DRIVE_x variable).
  InvalidDrive = 15,
  NotSameDevice = 17,
  SharingBufferExceeded = 36,
  ShortRead = 100,
  ShortWrite = 101,
  NotAssigned = 102,
  NotOpen = 103,
  // Not the system's: a record change refused because another torv changed the conferences'
  // numbering since its caller looked (ConferenceFiles::numberingSeen). Never an exit code.
  StructureChanged = 104,
  // Not the system's either: a record change refused at once because QMMCONF.DAT has no write
  // permission bit, DOS's read-only attribute, which no wait would change. Never an exit code.
  ReadOnlyFile = 105,
  DriveNotReady = 152,
  WriteFault = 160,
  ReadFault = 161,
  GeneralFailure = 162,
};
// clang-format on

// What the failing call was doing; an I/O error and a full disk mean different things for a
// read, a write and anything else.
enum class IoOp : std::uint8_t { Open, Read, Write, Other };

// Whether the directory that should hold a missing name is there: it tells "file not found"
// from "path not found" for ENOENT.
enum class ParentDir : std::uint8_t { Present, Missing };

DosResult dosResultFromErrno(int error, IoOp op, ParentDir parent = ParentDir::Present);

// The first of two results that is a failure, Ok when neither is: what a step of several calls
// reports.
constexpr DosResult firstFailure(DosResult first, DosResult second) {
  return first != DosResult::Ok ? first : second;
}

constexpr int dosNumber(DosResult result) {
  return static_cast<int>(result);
}

// "DOS error N", as torv's lines name a result.
std::string dosErrorText(DosResult result);

}  // namespace data
