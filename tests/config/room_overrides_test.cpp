/*
 * Checks how per-room settings travel to and from one JSON file, inside a temporary home folder
 * that each test gets afresh. A test plants raw text or uses an AppConfig saver, then looks at the
 * result through the loaders, the parsed file or its exact text. The savers build on what is
 * already stored, so the order of saves within a test matters. A room stays in the file only while
 * at least one of its four settings has a value.
 */
#include "config/app_config.hpp"

#include "config/env_guard.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

namespace vrr {
namespace {

using nlohmann::json;

class RoomOverridesTest : public testing::TempHome {
 protected:
  // A failed ASSERT here leaves only this helper; the calling test runs on.
  void write_raw(std::string_view text) {
    ASSERT_TRUE(write_file_atomic(AppConfig::room_overrides_path(), text));
  }
  // A missing file becomes JSON null, so a comparison fails instead of reading an empty optional.
  json file_json() const {
    return json::parse(read_file(AppConfig::room_overrides_path()).value_or("null"));
  }
  static RoomOverride with(std::optional<std::string> provider, std::optional<std::string> model) {
    RoomOverride o;
    o.provider = std::move(provider);
    o.model = std::move(model);
    return o;
  }
};

TEST_F(RoomOverridesTest, MissingOrDamagedFilesReadAsEmpty) {
  EXPECT_TRUE(AppConfig::load_all_room_overrides().empty());
  // In turn: a wrong top-level type, broken JSON, a wrongly typed member, a room that is no
  // object, and no text at all. The text is printed on failure to tell which one it was.
  for (const char* text : {"[]", "{bad", R"({"r":{"provider":5}})", R"({"r":"codex"})", ""}) {
    write_raw(text);
    EXPECT_TRUE(AppConfig::load_all_room_overrides().empty()) << text;
  }
}

TEST_F(RoomOverridesTest, ArrayFileIsReplacedByTheNextSave) {
  write_raw("[]");
  ASSERT_TRUE(AppConfig::save_room_model("r1", std::string("m")));
  EXPECT_EQ(
      file_json(),
      json::parse(R"({"r1":{"provider":null,"model":"m","language":null,"workspace_dir":null}})"));
  // The mask drops the file type bits; 0600 gives reading and writing to the owner alone.
  struct stat st {};
  ASSERT_EQ(::stat(AppConfig::room_overrides_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

TEST_F(RoomOverridesTest, WrittenFormHasAllFourKeysInOrder) {
  ASSERT_TRUE(AppConfig::write_all_room_overrides({{"room", with("codex", std::nullopt)}}));
  // Compares text because json objects sort their keys, which would hide the order: sorted,
  // language would come before model and provider.
  EXPECT_EQ(*read_file(AppConfig::room_overrides_path()),
            "{\n  \"room\": {\n    \"provider\": \"codex\",\n    \"model\": null,\n"
            "    \"language\": null,\n    \"workspace_dir\": null\n  }\n}");
}

TEST_F(RoomOverridesTest, RoomsWithNothingToOverrideAreNotWritten) {
  struct Case {
    const char* before;  // the file before a save for room "r2"
    const char* after;   // what the file holds afterwards
  } cases[] = {
      {R"({"r1":{}})",
       R"({"r2":{"provider":null,"model":"m","language":null,"workspace_dir":null}})"},
      {R"({"r1":{"provider":null,"model":null,"language":null,"workspace_dir":null}})",
       R"({"r2":{"provider":null,"model":"m","language":null,"workspace_dir":null}})"},
      {R"({"r1":{"language":"en"}})",
       R"({"r1":{"provider":null,"model":null,"language":"en","workspace_dir":null},)"
       R"("r2":{"provider":null,"model":"m","language":null,"workspace_dir":null}})"},
  };
  // The first two cases lose r1, which has no value set. In the third, language "en" keeps r1 and
  // its three absent keys are written as null.
  for (const auto& c : cases) {
    write_raw(c.before);
    ASSERT_TRUE(AppConfig::save_room_model("r2", std::string("m")));
    EXPECT_EQ(file_json(), json::parse(c.after)) << c.before;
  }
  // Handed straight to the writer, an empty record is left out as well.
  ASSERT_TRUE(AppConfig::write_all_room_overrides({{"empty", RoomOverride{}}}));
  EXPECT_EQ(file_json(), json::object());
}

TEST_F(RoomOverridesTest, PartialRecordsReadBack) {
  write_raw(R"({"r":{"provider":"codex","extra":1}," r ":{"model":null,"language":"en"}})");
  auto r = AppConfig::load_room_override("r");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, with("codex", std::nullopt));
  // Keys match exactly, untrimmed; a blank id is never looked up.
  EXPECT_EQ(AppConfig::load_room_override(" r ")->language, "en");
  EXPECT_EQ(AppConfig::load_room_override("   "), std::nullopt);
  EXPECT_EQ(AppConfig::load_room_override("other"), std::nullopt);
}

TEST_F(RoomOverridesTest, ProviderChangesDropTheModel) {
  ASSERT_TRUE(AppConfig::write_all_room_overrides({{"r", with("claude-code", "opus")}}));
  // The outer optional tells whether the save worked, the inner bool whether a stored model was
  // dropped. Trimmed, " claude-code " equals the stored provider, so "opus" stays.
  auto same = AppConfig::save_room_provider("r", std::string(" claude-code "));
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
  EXPECT_EQ(AppConfig::load_room_override("r")->model, "opus");

  auto changed = AppConfig::save_room_provider("r", std::string("codex"));
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  EXPECT_EQ(*AppConfig::load_room_override("r"), with("codex", std::nullopt));

  // Changing again with no model stored reports false.
  EXPECT_FALSE(*AppConfig::save_room_provider("r", std::string("shell")));
}

TEST_F(RoomOverridesTest, ResettingTheEngineRemovesItsModelAndAnEmptyRoom) {
  ASSERT_TRUE(AppConfig::write_all_room_overrides(
      {{"r", with("codex", "m")}, {"keep", with("codex", std::nullopt)}}));
  // Blank counts as no provider. That clears codex and its model m, which leaves r without values,
  // so the room goes too.
  auto removed = AppConfig::save_room_provider("r", std::string("  "));
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  auto all = AppConfig::load_all_room_overrides();
  EXPECT_EQ(all.count("r"), 0u);
  EXPECT_EQ(all.count("keep"), 1u);
  EXPECT_FALSE(file_json().contains("r"));
}

TEST_F(RoomOverridesTest, NoEngineAndNoneStoredChangesNothing) {
  ASSERT_TRUE(AppConfig::save_room_language("r", std::string("EnGlIsH")));
  ASSERT_TRUE(AppConfig::save_room_model("r", std::string("m")));
  // Here r holds a model but no provider, so there is nothing to reset and the model survives,
  // unlike in the test above.
  auto res = AppConfig::save_room_provider("r", std::nullopt);
  ASSERT_TRUE(res);
  EXPECT_FALSE(*res);
  auto o = AppConfig::load_room_override("r");
  EXPECT_EQ(o->language, "en");
  EXPECT_EQ(o->model, "m");
}

TEST_F(RoomOverridesTest, LanguageWorkspaceAndModelSaves) {
  ASSERT_TRUE(AppConfig::save_room_language("r", std::string("Türkçe")));
  ASSERT_TRUE(AppConfig::save_room_workspace("r", std::string("'~/w'")));
  ASSERT_TRUE(AppConfig::save_room_model("r", std::string(" m ")));
  auto o = *AppConfig::load_room_override("r");
  EXPECT_EQ(o.language, "tr");
  EXPECT_EQ(o.workspace_dir, (home.path() / "w").string());
  EXPECT_EQ(o.model, "m");

  // An unknown language and a blank model clear their values, yet the saves succeed. The workspace
  // alone now keeps r, until the last save clears it and the room disappears.
  ASSERT_TRUE(AppConfig::save_room_language("r", std::string("klingon")));
  ASSERT_TRUE(AppConfig::save_room_model("r", std::string("   ")));
  o = *AppConfig::load_room_override("r");
  EXPECT_EQ(o.language, std::nullopt);
  EXPECT_EQ(o.model, std::nullopt);
  EXPECT_TRUE(o.workspace_dir);

  ASSERT_TRUE(AppConfig::save_room_workspace("r", std::nullopt));
  EXPECT_EQ(AppConfig::load_room_override("r"), std::nullopt);
}

}  // namespace
}  // namespace vrr
