#pragma once
// A client talking to the fake service, with its own home folder and a fixed device identity.

#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"
#include "vontari/client.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vrr::vontari {

using test::ScopedEnv;

class ClientTest : public ::testing::Test {
 protected:
  ClientTest()
      : home_(make_home()),
        home_env_("HOME", home_.string()),
        profile_env_("USERPROFILE", std::nullopt),
        device_env_("VONTARI_DEVICE_ID", "dev-test-1"),
        name_env_("COMPUTERNAME", "test-host") {
    assistant_ = fake_.add_assistant();
  }
  ~ClientTest() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  static std::filesystem::path make_home() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vrr-vontari-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
  }

  AppConfig config() const {
    AppConfig c;
    c.api_url = fake_.base_url() + "//";  // trailing slashes are dropped
    return c;
  }

  // block_on needs a default-constructible result, which Result<T> is not.
  template <class T>
  static Task<std::optional<T>> optional_of(Task<T> task) {
    co_return co_await std::move(task);
  }
  template <class T>
  T run(Task<T> task) {
    return std::move(*runtime_.block_on(optional_of(std::move(task))));
  }

  // A client already signed in as the assistant.
  VontariClient signed_in_client() {
    VontariClient client(config());
    client.set_token(fake_.issue_token(assistant_.id));
    return client;
  }

  std::filesystem::path home_;
  ScopedEnv home_env_;
  ScopedEnv profile_env_;
  ScopedEnv device_env_;
  ScopedEnv name_env_;
  test::FakeVontariService fake_;
  test::FakeAccount assistant_;
  Runtime runtime_{2};
};

}  // namespace vrr::vontari
