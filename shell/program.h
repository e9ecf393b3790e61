// The program's entry: from the arguments to the exit code.
#pragma once

#include <cstdio>

#include "data/platform/file_layer.h"
#include "shell/session.h"

namespace shell {

// Where a run's plain output goes once the terminal is given back.
struct RunOutput {
  bool drawing = true;  // the screen is a terminal (else fatal texts go to err)
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Runs the main sequence on a built session and gives the exit code: the one
// place that catches the program's stops and turns them into their screens,
// their output and their codes. The terminal is given back on every way out.
int runSession(Session& session, Mode mode, const RunOutput& output);

// The whole program, from the process's arguments to its exit code, on the
// real files.
int runProgram(int argc, char** argv);

// The same on a file layer of the caller's, through which every file access of
// the run goes (a test build puts a watching layer around the real one here).
int runProgramOn(int argc, char** argv, data::FileLayer& fileLayer);

}  // namespace shell
