// The conference file read under one open, record by record with the board's retries.
#include "data/board/conference_reader.h"

#include "data/platform/shared_access.h"

namespace data {

ConferenceReader::~ConferenceReader() {
  if (handle_ != kNoHandle) {
    // Only read: a failed close loses nothing.
    static_cast<void>(layer_.close(handle_));
  }
}

DosResult ConferenceReader::open(const std::string& path) {
  return retryWhileDenied(clock_, kOpenRetryMs, [&] {
    const OpenOutcome outcome = layer_.open(path, openModeFor(ShareMode::ReadDenyNone));
    handle_ = outcome.result == DosResult::Ok ? outcome.handle : kNoHandle;
    return outcome.result;
  });
}

DosResult ConferenceReader::takeSize() {
  const SizeOutcome size = layer_.size(handle_);
  bytes_ = size.result == DosResult::Ok ? size.bytes : 0;
  return size.result;
}

ConferenceReader::Read ConferenceReader::read(std::uint64_t index) {
  Read got;
  TransferOutcome transfer;
  got.result = retryWhileDenied(clock_, kRecordRetryMs, [&] {
    transfer = layer_.readAt(handle_, index * kRecordSize, got.bytes);
    return transfer.result;
  });
  got.gone = got.result == DosResult::Ok && transfer.count < kRecordSize;
  return got;
}

ConferenceReading readAllConferences(FileLayer& layer, Clock& clock, const std::string& path,
                                     UnreadRecord onUnread, std::uint64_t mostRecords) {
  ConferenceReading reading;
  ConferenceReader reader(layer, clock);
  reading.opened = reader.open(path);
  if (reading.opened != DosResult::Ok) {
    return reading;
  }
  reading.sized = reader.takeSize();
  if (reading.sized != DosResult::Ok) {
    return reading;
  }
  reading.bytes = reader.bytes();
  if (reader.wholeRecords() > mostRecords) {
    return reading;
  }
  for (std::uint64_t index = 0; index < reader.wholeRecords(); ++index) {
    const ConferenceReader::Read got = reader.read(index);
    if (got.gone) {
      reading.cutShort = true;
      break;
    }
    if (got.result != DosResult::Ok) {
      reading.unread.emplace_back(index + 1, got.result);
      if (onUnread == UnreadRecord::Stop) {
        break;
      }
      continue;
    }
    reading.records.push_back(ConferenceRecord::decode(got.bytes));
    reading.numbers.push_back(index + 1);
  }
  return reading;
}

std::optional<RecordBytes> readOneRecord(FileLayer& layer, const std::string& path,
                                         std::uint64_t index) {
  const OpenOutcome opened = layer.open(path, kReadDenyNone | kOpenNoLink);
  if (opened.result != DosResult::Ok) {
    return std::nullopt;
  }
  RecordBytes record{};
  const TransferOutcome read = layer.readAt(opened.handle, index * kRecordSize, record);
  static_cast<void>(layer.close(opened.handle));
  if (read.result != DosResult::Ok || read.count != kRecordSize) {
    return std::nullopt;
  }
  return record;
}

}  // namespace data
