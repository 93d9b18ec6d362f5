#pragma once
// Helpers for the engine tests: environment overrides, private temporary folders (also as
// HOME), and the runtime shared by tests whose work goes through the blocking pool.

#include "fakes/test_env.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vrr::test_support {

using test::ScopedEnv;

// Engine tests name their folders "vrr-proc-...".
class TempDir : public test::TempDir {
 public:
  TempDir() : test::TempDir("vrr-proc") {}
};

// One runtime for the whole test program: work handed to the process-wide blocking pool may
// still be unwinding when a test ends, so the runtime it returns to must outlive every test.
inline Runtime& shared_runtime() {
  static Runtime* runtime = new Runtime(2);
  return *runtime;
}

class TempHomeTest : public ::testing::Test {
 protected:
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.str()};
  ScopedEnv profile_env_{"USERPROFILE", std::nullopt};
};

}  // namespace vrr::test_support
