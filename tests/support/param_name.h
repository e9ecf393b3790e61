// Names the cases of a parameterised test after their own `name` member, so that a failure
// says which case it was: INSTANTIATE_TEST_SUITE_P(..., test_support::ParamName()).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace test_support {

struct ParamName {
  template <typename Param>
  std::string operator()(const testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace test_support
