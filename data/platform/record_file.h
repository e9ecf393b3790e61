// A file variable: a bound name, a record size, and once open a handle and a record position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "data/platform/dos_result.h"
#include "data/platform/file_layer.h"

namespace data {

class RecordFile {
 public:
  RecordFile(FileLayer& layer, std::size_t recordSize);
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // An open file variable is closed with its owner.
  ~RecordFile();

  // Binds the name; it is looked up without regard to case at each open (resolveName, from
  // the current directory unless the name has its own).
  void bind(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  std::size_t recordSize() const { return recordSize_; }
  bool isOpen() const { return handle_ != kNoHandle; }
  // The system handle, kNoHandle while closed.
  FileHandle handle() const { return handle_; }

  // Opens the bound name with a DOS open-mode byte at record 0; an open file variable is
  // closed first. NotAssigned when no name is bound; a failed open leaves it closed.
  DosResult open(std::uint8_t openMode);
  // Creates the bound name (or cuts an existing file of that name to empty) for reading and
  // writing at record 0.
  DosResult create();
  // NotOpen when there was nothing to close.
  DosResult close();

  // The positioning: a file that is not open stops the program with run-time error 103,
  // reported at `place`.
  void seek(std::int32_t record, std::string_view place);
  // The size in whole records; a trailing part of a record does not count. Stops the program
  // with run-time error 103 when the file is not open, or with the size query's error.
  std::uint64_t sizeInRecords(std::string_view place);
  // The size in bytes, the trailing part of a record included; stops the program as above.
  std::uint64_t sizeInBytes(std::string_view place);

  // One record at the current position, which moves on by one after a complete transfer.
  // A read that finds only part of a record (or nothing: past the end, or at a position
  // before the start) fills the start of `record` with what is there and gives ShortRead; a
  // write that cannot write it all gives ShortWrite (the bytes before the failure stay
  // written). `record` must be recordSize() bytes.
  DosResult readRecord(std::span<std::uint8_t> record);
  DosResult writeRecord(std::span<const std::uint8_t> record);

 private:
  DosResult adopt(OpenOutcome outcome);

  FileLayer& layer_;
  std::size_t recordSize_;
  std::string name_;
  FileHandle handle_ = kNoHandle;
  std::int64_t position_ = 0;
};

}  // namespace data
