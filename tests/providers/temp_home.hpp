#pragma once
// Helpers for the engine tests: environment overrides, private temporary folders (also as
// HOME), and the runtime shared by tests whose work goes through the blocking pool.

#include "util/env.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace vrr::test_support {

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(get_env(name_)) {
    value ? set_env(name_, *value) : unset_env(name_);
  }
  ~ScopedEnv() { old_ ? set_env(name_, *old_) : unset_env(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("vrr-proc-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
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
