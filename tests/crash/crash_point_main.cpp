// torv-crashpoint: the torv program whose file layer stops the process at a numbered step
// (see crash_point_layer.h for the settings), for the crash tests.
#include <cstdio>
#include <string>

#include "data/platform/posix_file_layer.h"
#include "shell/program.h"
#include "tests/crash/crash_point_layer.h"

int main(int argc, char** argv) {
  crash::CrashPlan plan;
  std::string error;
  if (!crash::planFromEnvironment(plan, error)) {
    std::fprintf(stderr, "torv-crashpoint: %s\n", error.c_str());
    return 125;
  }
  data::PosixFileLayer real;
  crash::CrashPointLayer layer(real, plan);
  return shell::runProgramOn(argc, argv, layer);
}
