/*
 * Exercises the JSON files that remember provider sessions, observed models and Antigravity
 * conversations, each a flat map of strings. The fixture points HOME at a temporary folder, so the
 * store's path functions resolve there. The tests seed a file with raw text, call the store
 * through its blocking `sync` functions or its coroutine forms, and read the file back as a map to
 * see what reached the disk. Room entries use a prefix, a colon and the room as key, and several
 * tests turn on how that key is built or matched.
 */
#include "providers/session_store.hpp"
#include "temp_home.hpp"
#include "util/files.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

namespace vrr::providers {
namespace {

using Map = JsonMapFile::Map;
namespace fs = std::filesystem;

class SessionStoreTest : public test_support::TempHomeTest {
 protected:
  Map read(const fs::path& p) { return JsonMapFile(p).load(); }
  void write_raw(const fs::path& p, std::string_view text) {
    // ASSERT leaves this helper only: after a failed write the calling test is marked failed but
    // still runs on.
    ASSERT_TRUE(write_file_atomic(p, text).ok());
  }
};

TEST(JsonMapFileParse, AnythingButAnObjectOfStringsIsEmpty) {
  // Parsing keeps the spaces in " 2 "; trimming is done by the store functions when they save.
  EXPECT_EQ(JsonMapFile::parse(R"({"a":"1","b":" 2 "})"), (Map{{"a", "1"}, {"b", " 2 "}}));
  // One number among the values is enough to reject the whole object, and the last text lacks its
  // closing brace.
  for (const char* bad : {"", "not json", "[1,2]", "\"s\"", R"({"a":1})", R"({"a":"x")"}) {
    EXPECT_TRUE(JsonMapFile::parse(bad).empty()) << bad;
  }
}

TEST_F(SessionStoreTest, ProviderSessionsSkipTestAndLocalRooms) {
  const auto path = provider_sessions_path();
  EXPECT_EQ(path, home_.path() / ".vontari" / "provider_sessions.json");
  // Seeded by hand because saving skips these rooms; the loads must return nothing even though
  // values are present.
  write_raw(path, R"({"claude-code:local":"s1","claude-code:test":"s2"})");
  EXPECT_EQ(sync::load_provider_session("claude-code", "local"), std::nullopt);
  EXPECT_EQ(sync::load_provider_session("claude-code", "test"), std::nullopt);

  // "s3" must not replace "s1", while the codex save trims its id and keeps the two keys already
  // in the file.
  sync::save_provider_session("claude-code", "local", "s3");
  sync::save_provider_session("codex", "R1", "  thread-1 \n");
  EXPECT_EQ(
      read(path),
      (Map{{"claude-code:local", "s1"}, {"claude-code:test", "s2"}, {"codex:R1", "thread-1"}}));
  EXPECT_EQ(sync::load_provider_session("codex", "R1"), "thread-1");
  EXPECT_EQ(sync::load_provider_session("codex", "  "), std::nullopt);
}

TEST_F(SessionStoreTest, BlankIdsDoNotCreateTheFile) {
  sync::save_provider_session("codex", "R1", "   ");
  EXPECT_FALSE(fs::exists(provider_sessions_path()));
  sync::remove_provider_session("codex", "R1");
  EXPECT_FALSE(fs::exists(provider_sessions_path())) << "nothing removed, nothing written";
}

TEST_F(SessionStoreTest, FilesArePrivateAndCorruptOnesAreReplaced) {
  const auto path = provider_sessions_path();
  // Text that does not parse reads as no session, and the next save replaces it with a map holding
  // just the new key.
  write_raw(path, "{broken");
  EXPECT_EQ(sync::load_provider_session("codex", "R"), std::nullopt);
  sync::save_provider_session("codex", "R", "t");
  EXPECT_EQ(read(path), (Map{{"codex:R", "t"}}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner and nothing for
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto models = observed_models_path();
  write_raw(models, R"(["an", "array"])");
  sync::record_observed_model("codex", "R", "gpt-x");
  // One call writes two keys: the engine alone, used as a fallback, and the engine with its room.
  EXPECT_EQ(read(models), (Map{{"codex", "gpt-x"}, {"codex:R", "gpt-x"}}));
}

TEST_F(SessionStoreTest, ObservedModels) {
  // "Claude" is stored under "claude-code", and the model name is trimmed.
  sync::record_observed_model("Claude", "R", "  sonnet  ");
  EXPECT_EQ(read(observed_models_path()),
            (Map{{"claude-code", "sonnet"}, {"claude-code:R", "sonnet"}}));

  // The test and local rooms get no key of their own, yet the local call still sets the
  // engine-wide value.
  sync::record_observed_model("codex", "test", "gpt-5");
  sync::record_observed_model("codex", "local", "gpt-6");
  sync::record_observed_model("codex", "R", "   ");  // blank: ignored
  auto map = read(observed_models_path());
  EXPECT_EQ(map["codex"], "gpt-6");
  EXPECT_EQ(map.count("codex:test") + map.count("codex:local") + map.count("codex:R"), 0u);

  // The short name finds the entry too, so loading maps names the same way as recording.
  EXPECT_EQ(sync::load_observed_model("claude", "R"), "sonnet");
  EXPECT_EQ(sync::load_observed_model("codex", "other-room"), "gpt-6") << "engine-wide fallback";
  EXPECT_EQ(sync::load_observed_model("antigravity", "R"), std::nullopt);
  sync::record_observed_model("some-engine", "R", "m");  // unknown names are kept as given
  EXPECT_EQ(sync::load_observed_model("some-engine", "R"), "m");
}

TEST_F(SessionStoreTest, AntigravityConversationsLiveUnderUserProfileFirst) {
  EXPECT_EQ(antigravity_sessions_path(), home_.path() / ".vontari" / "antigravity_sessions.json");
  // Locals are destroyed in reverse order, so the override ends before its folder is removed.
  test_support::TempDir profile;
  test_support::ScopedEnv env("USERPROFILE", profile.str());
  EXPECT_EQ(antigravity_sessions_path(), profile.path() / ".vontari" / "antigravity_sessions.json");
  // USERPROFILE moves the Antigravity file alone; provider sessions stay under HOME.
  EXPECT_EQ(provider_sessions_path(), home_.path() / ".vontari" / "provider_sessions.json");

  sync::store_antigravity_cli_session("R", " conv-1 ");
  EXPECT_EQ(sync::load_antigravity_cli_session("R"), "conv-1");
  EXPECT_EQ(read(antigravity_sessions_path()), (Map{{"cli:R", "conv-1"}}));
}

TEST_F(SessionStoreTest, RoomResetRemovesOnlyThatRoomsKeys) {
  // "xabc" ends with the room name and "abcd" begins with it, so matching must compare the whole
  // part after the colon.
  write_raw(provider_sessions_path(),
            R"({"codex:abc":"1","claude-code:abc":"2","codex:xabc":"3","codex:abcd":"4"})");
  // The bare "codex" key belongs to no room and must survive the reset.
  write_raw(observed_models_path(), R"({"codex":"m","codex:abc":"m1","codex:xabc":"m2"})");
  write_raw(antigravity_sessions_path(), R"({"cli:abc":"c","app:abc":"a","cli:other":"o"})");

  sync::clear_all_provider_sessions_for_room("abc");
  EXPECT_EQ(read(provider_sessions_path()), (Map{{"codex:xabc", "3"}, {"codex:abcd", "4"}}));
  EXPECT_EQ(read(observed_models_path()), (Map{{"codex", "m"}, {"codex:xabc", "m2"}}));
  EXPECT_EQ(read(antigravity_sessions_path()), (Map{{"cli:other", "o"}}));
}

TEST_F(SessionStoreTest, AsyncFormsAndConcurrentUpdatesLoseNothing) {
  Runtime& rt = test_support::shared_runtime();
  rt.block_on([]() -> Task<void> {
    co_await save_provider_session("codex", "R", "t1");
    co_await record_observed_model("codex", "R", "m1");
    co_await antigravity_store::store_cli_session("R", "c1");
  }());
  EXPECT_EQ(rt.block_on(load_provider_session("codex", "R")), "t1");
  EXPECT_EQ(rt.block_on(load_observed_model("codex", "R")), "m1");
  EXPECT_EQ(rt.block_on(antigravity_store::load_cli_session("R")), "c1");
  rt.block_on(antigravity_store::clear_room_session("R"));
  EXPECT_EQ(rt.block_on(antigravity_store::load_cli_session("R")), std::nullopt);

  // Rooms updated from many threads at once: every read-modify-write is serialised.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        // t * 10 + i gives each save its own room, for example t = 3 and i = 4 make "room34", so a
        // lost update shows up as a missing key.
        sync::save_provider_session("codex", "room" + std::to_string(t * 10 + i), "id");
      }
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads times 10 rooms make 80 keys, plus "codex:R" saved earlier in this test.
  EXPECT_EQ(read(provider_sessions_path()).size(), 81u);
}

}  // namespace
}  // namespace vrr::providers
