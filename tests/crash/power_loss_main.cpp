// torv-powerloss: the torv program on the power-loss layer. With TORV_POWER_LOSS_OUT=DIR it
// writes, after every step, the four disks a power loss at that moment could leave to
// DIR/N-<variant>/ (see power_loss_layer.h), and goes on to the end of the run. A disk's root
// stands for drive C: (TORV_DRIVE_C); the board's directories are the current one and the two
// that QMNODE.DAT names.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data/board/node_files.h"
#include "data/platform/board_names.h"
#include "data/platform/dos_paths.h"
#include "data/platform/posix_file_layer.h"
#include "shell/program.h"
#include "tests/crash/power_loss_layer.h"

namespace {

namespace fs = std::filesystem;

std::optional<fs::path> directoryOf(const std::string& dosPath) {
  const data::HostPath found = data::findDosPath(dosPath, data::processEnvironment);
  if (found.result != data::DosResult::Ok || !fs::is_directory(found.path)) {
    return std::nullopt;
  }
  return fs::canonical(found.path);
}

bool inside(const fs::path& path, const fs::path& base) {
  const fs::path relative = path.lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

// The board as this run finds it; a directory it cannot find, or that is not on drive C:, is
// left out (torv says so itself when it needs it).
power_loss::BoardRoots boardRoots() {
  power_loss::BoardRoots roots;
  roots.home = fs::current_path();
  const std::optional<std::string> drive = data::processEnvironment(data::driveVariable('C'));
  const std::optional<fs::path> driveRoot =
      drive && !drive->empty() ? directoryOf("C:\\") : std::nullopt;
  roots.base = driveRoot ? *driveRoot : fs::path("/");
  roots.messages = roots.home;

  data::NodeRecord node;
  std::ifstream in(data::resolveName(std::string(), "QMNODE.DAT"), std::ios::binary);
  in.read(reinterpret_cast<char*>(node.bytes.data()),
          static_cast<std::streamsize>(node.bytes.size()));
  if (in.gcount() == 0) {
    return roots;
  }
  const auto keep = [&](const std::string& dosPath) -> std::optional<fs::path> {
    if (dosPath.empty()) {
      return std::nullopt;
    }
    const std::optional<fs::path> found = directoryOf(dosPath);
    if (found && (*found == roots.base || inside(*found, roots.base))) {
      return found;
    }
    return std::nullopt;
  };
  if (const std::optional<fs::path> messages = keep(data::cleanPath(node.messageDir()))) {
    roots.messages = *messages;
  }
  if (const std::optional<fs::path> whosOn = keep(data::cleanPath(node.whosOnDir()))) {
    roots.more.push_back(*whosOn);
  }
  return roots;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = std::getenv("TORV_POWER_LOSS_OUT");
  data::PosixFileLayer real;
  std::optional<power_loss::DiskWriter> writer;
  std::optional<power_loss::PowerLossLayer> layer;
  try {
    const power_loss::BoardRoots roots = boardRoots();
    if (out != nullptr && *out != '\0') {
      writer.emplace(out, roots);
    }
    layer.emplace(real, roots,
                  [&](const power_loss::PowerLossLayer& model, const power_loss::Step& step) {
                    if (writer) {
                      writer->writeStep(model, step);
                    }
                  });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "torv-powerloss: %s\n", failure.what());
    return 125;
  }
  const int code = shell::runProgramOn(argc, argv, *layer);
  if (writer && !writer->error().empty()) {
    std::fprintf(stderr, "torv-powerloss: a disk was not written: %s\n", writer->error().c_str());
    return 125;
  }
  return code;
}
