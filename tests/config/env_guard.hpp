#pragma once
// Test helpers: set or clear environment variables for one test and restore them after it;
// a private temporary home folder.

#include "util/env.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vrr::testing {

class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        set_env(name, *value);
      } else {
        unset_env(name);
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    set_env(name, value);
  }
  void unset(const std::string& name) {
    remember(name);
    unset_env(name);
  }

 private:
  void remember(const std::string& name) {
    if (!saved_.count(name)) saved_[name] = get_env(name);
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vrr-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// HOME (and USERPROFILE) pointed at a private temporary folder for the test.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.path().string());
    env.set("USERPROFILE", home.path().string());
  }
  std::filesystem::path vontari() const { return home.path() / ".vontari"; }

  TempDir home;
  EnvGuard env;
};

}  // namespace vrr::testing
