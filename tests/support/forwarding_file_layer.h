// The base of the tests' file layers that watch or change a few calls: every call of the file
// layer passes to an inner layer, so that a layer built on it overrides only what it changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "data/platform/file_layer.h"

namespace test_support {

class ForwardingFileLayer : public data::FileLayer {
 public:
  // The inner layer must outlive this one; it is only kept here, never used before the first
  // call, so a derived layer may hand over a member of its own.
  explicit ForwardingFileLayer(data::FileLayer& inner) : inner_(inner) {}

  data::OpenOutcome open(const std::string& path, std::uint8_t openMode) override {
    return inner_.open(path, openMode);
  }
  data::OpenOutcome create(const std::string& path) override { return inner_.create(path); }
  data::TransferOutcome readAt(data::FileHandle handle, std::uint64_t offset,
                               std::span<std::uint8_t> buffer) override {
    return inner_.readAt(handle, offset, buffer);
  }
  data::TransferOutcome writeAt(data::FileHandle handle, std::uint64_t offset,
                                std::span<const std::uint8_t> bytes) override {
    return inner_.writeAt(handle, offset, bytes);
  }
  data::SizeOutcome size(data::FileHandle handle) override { return inner_.size(handle); }
  data::DosResult close(data::FileHandle handle) override { return inner_.close(handle); }
  data::DosResult lockRegion(data::FileHandle handle, data::LockCode code, std::uint32_t offset,
                             std::uint32_t length) override {
    return inner_.lockRegion(handle, code, offset, length);
  }
  data::IdentityOutcome identify(const std::string& path) override { return inner_.identify(path); }
  data::IdentityOutcome identifyOpen(data::FileHandle handle) override {
    return inner_.identifyOpen(handle);
  }
  data::StatusOutcome status(const std::string& path) override { return inner_.status(path); }
  data::StatusOutcome targetStatus(const std::string& path) override {
    return inner_.targetStatus(path);
  }
  data::OpenOutcome createNew(const std::string& path) override { return inner_.createNew(path); }
  data::DosResult replace(const std::string& from, const std::string& to) override {
    return inner_.replace(from, to);
  }
  data::DosResult copyAttributes(const std::string& path, data::FileHandle to) override {
    return inner_.copyAttributes(path, to);
  }
  data::DosResult setOwnerAndMode(data::FileHandle handle, std::uint32_t owner, std::uint32_t group,
                                  std::uint32_t mode) override {
    return inner_.setOwnerAndMode(handle, owner, group, mode);
  }
  data::OpenOutcome openStream(const std::string& path) override { return inner_.openStream(path); }
  data::OpenOutcome openLockFile(const std::string& path) override {
    return inner_.openLockFile(path);
  }
  data::DosResult lockWholeFile(data::FileHandle handle) override {
    return inner_.lockWholeFile(handle);
  }
  data::LockQueryOutcome lockTaken(const std::string& path) override {
    return inner_.lockTaken(path);
  }
  data::DosResult releaseLockFile(data::FileHandle handle, const std::string& path) override {
    return inner_.releaseLockFile(handle, path);
  }
  data::ReadOutcome readLockFile(const std::string& path, std::size_t most) override {
    return inner_.readLockFile(path, most);
  }
  data::DosResult erase(const std::string& path) override { return inner_.erase(path); }
  data::DosResult rename(const std::string& from, const std::string& to) override {
    return inner_.rename(from, to);
  }
  data::DosResult makeDirectory(const std::string& path) override {
    return inner_.makeDirectory(path);
  }
  data::DosResult commit(data::FileHandle handle) override { return inner_.commit(handle); }
  data::DosResult commitDirectory(const std::string& path) override {
    return inner_.commitDirectory(path);
  }
  data::ListingOutcome listDirectory(const std::string& path) override {
    return inner_.listDirectory(path);
  }

 private:
  data::FileLayer& inner_;
};

}  // namespace test_support
