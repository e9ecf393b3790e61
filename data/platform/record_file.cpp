// The file variable's open, positioning and whole-record transfers.
#include "data/platform/record_file.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "data/platform/board_names.h"
#include "data/platform/program_stop.h"

namespace data {

RecordFile::RecordFile(FileLayer& layer, std::size_t recordSize)
    : layer_(layer), recordSize_(recordSize) {}

RecordFile::~RecordFile() {
  if (isOpen()) {
    static_cast<void>(layer_.close(handle_));  // nobody is left to tell
  }
}

DosResult RecordFile::adopt(OpenOutcome outcome) {
  if (outcome.result == DosResult::Ok) {
    handle_ = outcome.handle;
    position_ = 0;
  }
  return outcome.result;
}

DosResult RecordFile::open(std::uint8_t openMode) {
  if (isOpen()) {
    static_cast<void>(close());  // what counts is the open that follows
  }
  if (name_.empty()) {
    return DosResult::NotAssigned;
  }
  return adopt(layer_.open(resolveName("", name_), openMode));
}

DosResult RecordFile::create() {
  if (isOpen()) {
    static_cast<void>(close());  // what counts is the open that follows
  }
  if (name_.empty()) {
    return DosResult::NotAssigned;
  }
  return adopt(layer_.create(resolveName("", name_)));
}

DosResult RecordFile::close() {
  if (!isOpen()) {
    return DosResult::NotOpen;
  }
  const DosResult result = layer_.close(handle_);
  handle_ = kNoHandle;
  return result;
}

void RecordFile::seek(std::int32_t record, std::string_view place) {
  if (!isOpen()) {
    throw ProgramStop::runtime(dosNumber(DosResult::NotOpen), std::string(place));
  }
  position_ = record;
}

std::uint64_t RecordFile::sizeInRecords(std::string_view place) {
  return sizeInBytes(place) / recordSize_;
}

std::uint64_t RecordFile::sizeInBytes(std::string_view place) {
  if (!isOpen()) {
    throw ProgramStop::runtime(dosNumber(DosResult::NotOpen), std::string(place));
  }
  const SizeOutcome size = layer_.size(handle_);
  if (size.result != DosResult::Ok) {
    throw ProgramStop::runtime(dosNumber(size.result), std::string(place));
  }
  return size.bytes;
}

DosResult RecordFile::readRecord(std::span<std::uint8_t> record) {
  assert(record.size() == recordSize_);
  if (!isOpen()) {
    return DosResult::NotOpen;
  }
  // DOS takes a position before the start as one near the 4 GB mark, where nothing is read.
  if (position_ < 0) {
    return DosResult::ShortRead;
  }
  std::vector<std::uint8_t> bytes(recordSize_);
  const TransferOutcome got =
      layer_.readAt(handle_, static_cast<std::uint64_t>(position_) * recordSize_, bytes);
  std::copy_n(bytes.begin(), std::min(got.count, recordSize_), record.begin());
  if (got.result != DosResult::Ok) {
    return got.result;
  }
  if (got.count < recordSize_) {
    return DosResult::ShortRead;
  }
  ++position_;
  return DosResult::Ok;
}

DosResult RecordFile::writeRecord(std::span<const std::uint8_t> record) {
  assert(record.size() == recordSize_);
  if (!isOpen()) {
    return DosResult::NotOpen;
  }
  // Near the 4 GB mark (where DOS puts a position before the start) a write cannot be made.
  if (position_ < 0) {
    return DosResult::ShortWrite;
  }
  const TransferOutcome put =
      layer_.writeAt(handle_, static_cast<std::uint64_t>(position_) * recordSize_, record);
  if (put.result != DosResult::Ok) {
    return put.result;
  }
  if (put.count < recordSize_) {
    return DosResult::ShortWrite;
  }
  ++position_;
  return DosResult::Ok;
}

}  // namespace data
