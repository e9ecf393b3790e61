// The test side of the program's stops: what a run that must stop stopped with.
#pragma once

#include <gtest/gtest.h>

#include "data/platform/program_stop.h"

namespace test_support {

// The stop that `run` ended with; a failure of the test, and fatal error 0, when it ran to its
// end instead.
template <typename F>
data::ProgramStop stopOf(F&& run) {
  try {
    run();
  } catch (const data::ProgramStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "the program did not stop";
  return data::ProgramStop::runtime(0, "no stop");
}

}  // namespace test_support
