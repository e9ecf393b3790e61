// The export's FILE: looked at without opening it, then written as a stream or replaced whole.
#include "shell/export_output.h"

#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

namespace shell {

namespace {

using data::DosResult;

// Temporary names tried before the export gives up: each one taken is a name someone else put
// there, and the next is tried rather than anything written through it.
constexpr int kTemporaryAttempts = 100;

ExportTarget refused(const std::string& path, std::string why) {
  ExportTarget target;
  target.kind = ExportTarget::Kind::Refused;
  target.path = path;
  target.why = std::move(why);
  return target;
}

ExportTarget ofStatus(const std::string& path, const data::FileStatus& status) {
  ExportTarget target;
  target.path = path;
  switch (status.type) {
    case data::FileType::Regular:
      target.kind = ExportTarget::Kind::Replace;
      target.existing = status;
      return target;
    case data::FileType::Directory:
      return refused(path, "it is a directory");
    case data::FileType::SymbolicLink:
      return refused(path, "it is a symbolic link that could not be followed");
    case data::FileType::Fifo:
    case data::FileType::Device:
    case data::FileType::Socket:
    case data::FileType::Other:
      break;
  }
  target.kind = ExportTarget::Kind::Stream;
  return target;
}

// A symbolic link: what it leads to decides, and a regular file there is replaced where it is,
// so that the link stays a link.
ExportTarget followLink(data::FileLayer& layer, const std::string& path) {
  const data::IdentityOutcome led = layer.identify(path);
  if (led.result == DosResult::FileNotFound || led.result == DosResult::PathNotFound) {
    return refused(path, "it is a symbolic link that leads nowhere");
  }
  if (led.result != DosResult::Ok) {
    return refused(path, dosResultWords(led.result));
  }
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  if (!error) {
    const data::StatusOutcome there = layer.status(resolved.string());
    if (there.result == DosResult::Ok && there.status.identity == led.identity) {
      ExportTarget target = ofStatus(resolved.string(), there.status);
      if (target.kind == ExportTarget::Kind::Stream) {
        // A device or a pipe is opened as the user named it.
        target.path = path;
      }
      return target;
    }
  }
  // A link that no name leads through (/dev/stdout to a pipe, whose /proc entry names no file):
  // a stream, which openStream refuses should it be a regular file after all.
  ExportTarget target;
  target.kind = ExportTarget::Kind::Stream;
  target.path = path;
  return target;
}

std::string directoryOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Why a write of all of `text` did not happen, or nothing.
std::optional<std::string> writeAll(data::FileLayer& layer, data::FileHandle handle,
                                    std::string_view text) {
  const data::TransferOutcome written = layer.writeAt(handle, 0, bytesOf(text));
  if (written.result != DosResult::Ok) {
    return dosResultWords(written.result);
  }
  if (written.count != text.size()) {
    return dosResultWords(DosResult::ShortWrite);
  }
  return std::nullopt;
}

std::optional<std::string> writeStream(data::FileLayer& layer, const std::string& path,
                                       std::string_view text) {
  const data::OpenOutcome opened = layer.openStream(path);
  if (opened.result != DosResult::Ok) {
    return dosResultWords(opened.result);
  }
  std::optional<std::string> why = writeAll(layer, opened.handle, text);
  if (!why) {
    if (const DosResult committed = layer.commit(opened.handle); committed != DosResult::Ok) {
      why = dosResultWords(committed);
    }
  }
  const DosResult closed = layer.close(opened.handle);
  if (!why && closed != DosResult::Ok) {
    why = dosResultWords(closed);
  }
  return why;
}

std::optional<std::string> replaceWhole(data::FileLayer& layer, const ExportTarget& target,
                                        std::string_view text) {
  std::string temporary;
  data::OpenOutcome made;
  for (int attempt = 1; attempt <= kTemporaryAttempts; ++attempt) {
    temporary = temporaryName(target.path, attempt);
    made = layer.createNew(temporary);
    if (made.result == DosResult::Ok) {
      break;
    }
    // Anything of that name, a planted link included, is left alone and passed over.
    if (layer.status(temporary).result != DosResult::Ok) {
      return dosResultWords(made.result);
    }
  }
  if (made.result != DosResult::Ok) {
    return "every temporary name beside it is taken (" + temporaryName(target.path, 1) + " and on)";
  }
  bool open = true;
  bool ownerGiven = false;
  const auto fail = [&](DosResult result) -> std::optional<std::string> {
    if (open) {
      // A read-only mode given to it would keep the erase below from removing it.
      if (ownerGiven) {
        static_cast<void>(layer.setOwnerAndMode(made.handle, target.existing->owner,
                                                target.existing->group, 0600));
      }
      static_cast<void>(layer.close(made.handle));
    }
    static_cast<void>(layer.erase(temporary));
    return dosResultWords(result);
  };
  const data::TransferOutcome written = layer.writeAt(made.handle, 0, bytesOf(text));
  if (written.result != DosResult::Ok || written.count != text.size()) {
    return fail(written.result != DosResult::Ok ? written.result : DosResult::ShortWrite);
  }
  if (const DosResult committed = layer.commit(made.handle); committed != DosResult::Ok) {
    return fail(committed);
  }
  // The file it replaces keeps its owner and who may read it: a 0600 file of a user's stays
  // theirs and private when root exports over it.
  if (target.existing) {
    const DosResult given = layer.setOwnerAndMode(made.handle, target.existing->owner,
                                                  target.existing->group, target.existing->mode);
    if (given != DosResult::Ok) {
      return fail(given);
    }
    ownerGiven = true;
  }
  if (const DosResult replaced = layer.replace(temporary, target.path); replaced != DosResult::Ok) {
    return fail(replaced);
  }
  open = false;
  // The file is in place by now; a failed close loses nothing that the commit did not keep.
  static_cast<void>(layer.close(made.handle));
  if (const DosResult names = layer.commitDirectory(directoryOf(target.path));
      names != DosResult::Ok) {
    return dosResultWords(names);
  }
  return std::nullopt;
}

}  // namespace

ExportTarget findExportTarget(data::FileLayer& layer, const std::string& path) {
  const data::StatusOutcome named = layer.status(path);
  if (named.result == DosResult::FileNotFound) {
    ExportTarget target;
    target.kind = ExportTarget::Kind::Replace;
    target.path = path;
    return target;
  }
  if (named.result != DosResult::Ok) {
    return refused(path, dosResultWords(named.result));
  }
  if (named.status.type == data::FileType::SymbolicLink) {
    return followLink(layer, path);
  }
  return ofStatus(path, named.status);
}

std::string temporaryName(const std::string& path, int attempt) {
  return path + ".torv-partial" + (attempt == 1 ? "" : "-" + std::to_string(attempt));
}

std::optional<std::string> writeExportTarget(data::FileLayer& layer, const ExportTarget& target,
                                             std::string_view text) {
  switch (target.kind) {
    case ExportTarget::Kind::Stream:
      return writeStream(layer, target.path, text);
    case ExportTarget::Kind::Replace:
      return replaceWhole(layer, target, text);
    case ExportTarget::Kind::Refused:
      break;
  }
  return target.why;
}

std::string dosResultWords(DosResult result) {
  const char* words = nullptr;
  switch (result) {
    case DosResult::FileNotFound:
      words = "no such file";
      break;
    case DosResult::PathNotFound:
      words = "no such directory";
      break;
    case DosResult::TooManyOpenFiles:
      words = "too many open files";
      break;
    case DosResult::AccessDenied:
      words = "access denied";
      break;
    case DosResult::ShortWrite:
      words = "no space left on the disk";
      break;
    case DosResult::DriveNotReady:
      words = "the drive is not ready";
      break;
    case DosResult::WriteFault:
      words = "a write fault of the disk";
      break;
    default:
      break;
  }
  const std::string number = data::dosErrorText(result);
  return words == nullptr ? number : std::string(words) + " (" + number + ")";
}

}  // namespace shell
