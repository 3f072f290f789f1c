// Instance locks and window services of the tests stay in a directory of their own, away
// from any program the user runs.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

class RuntimeDirectory : public ::testing::Environment {
 public:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1); }

 private:
  test::TempDir dir_;
};

[[maybe_unused]] ::testing::Environment* const kRuntimeDirectory =
    ::testing::AddGlobalTestEnvironment(new RuntimeDirectory);

}  // namespace
