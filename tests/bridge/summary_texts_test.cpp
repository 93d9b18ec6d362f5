// The open-tasks summary, from the service's answer to the text posted in the room.
#include "bridge/summary_texts.hpp"
#include "vontari/client_responses.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace vrr::bridge::texts {
namespace {

using Json = nlohmann::json;

std::string summary_of(std::string_view body, Lang lang) {
  return open_tasks_summary(lang, vontari::open_tasks_from_body(body));
}

TEST(Summary, ListsAtMostTenOfAllOpenTasks) {
  Json items = Json::array();
  for (int i = 1; i <= 12; ++i) items.push_back({{"jobTitle", "Task " + std::to_string(i)}});
  items[0]["deadLine"] = "2025-03-01T09:00:00";
  items[1] = {{"title", "From title"}, {"deadLine", "2025"}};
  items[2] = {{"jobTitle", 5}, {"title", "ignored"}};
  items[3] = {{"deadLine", 7}};
  std::string text = summary_of(Json{{"item", items}}.dump(), Lang::En);
  EXPECT_EQ(text,
            "📋 **Open Tasks Summary (12 items):**\n\n"
            "1. **Task 1** *(Due: 2025-03-01)*\n"
            "2. **From title** *(Due: 2025)*\n"
            "3. **Untitled Task**\n"
            "4. **Untitled Task**\n"
            "5. **Task 5**\n6. **Task 6**\n7. **Task 7**\n8. **Task 8**\n9. **Task 9**\n"
            "10. **Task 10**\n");
  std::string tr_text = summary_of(R"({"item":[{"deadLine":"2025-03-01"}]})", Lang::Tr);
  EXPECT_EQ(
      tr_text,
      "📋 **Açık Görev Özeti (1 kayıt):**\n\n1. **Başlıksız Görev** *(Son Tarih: 2025-03-01)*\n");
}

// Twelve tasks as the service lists them: the count of all, the first ten shown.
TEST(Summary, TwelveTasksOfTheServiceShowTen) {
  std::vector<vontari::OpenTask> tasks;
  for (int i = 1; i <= 12; ++i) {
    tasks.push_back({"Task " + std::to_string(i), std::string("2025-03-01T09:00:00")});
  }
  const std::string text = open_tasks_summary(Lang::En, tasks);
  EXPECT_EQ(
      text.rfind("📋 **Open Tasks Summary (12 items):**\n\n1. **Task 1** *(Due: 2025-03-01)*\n", 0),
      0u);
  EXPECT_NE(text.find("10. **Task 10**"), std::string::npos);
  EXPECT_EQ(text.find("11. "), std::string::npos);
}

// The date part is the first ten bytes, never half a character.
TEST(Summary, DueDateCutKeepsWholeCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"2025-03-01T09:00:00", "2025-03-01"},
      {"", ""},
      {"123456789ğ", "123456789"},
      {"12345678ğ0", "12345678ğ"},
      {"ğğğğğğ", "ğğğğğ"},
  };
  for (const auto& [deadline, shown] : cases) {
    EXPECT_EQ(open_tasks_summary(Lang::En, {{std::string("T"), deadline}}),
              "📋 **Open Tasks Summary (1 items):**\n\n1. **T** *(Due: " + shown + ")*\n")
        << deadline;
  }
}

TEST(Summary, NoOpenTasks) {
  for (const char* body :
       {R"({"item":[]})", R"({"item":null})", "{}", "oops", R"({"item":{}})", R"({"item":"x"})"}) {
    EXPECT_EQ(summary_of(body, Lang::En),
              "📋 **Daily Summary:** There are currently no open tasks assigned to me.")
        << body;
    EXPECT_EQ(summary_of(body, Lang::Tr),
              "📋 **Günlük Özet:** Şu anda üzerime atanmış açık görev bulunmuyor.")
        << body;
  }
}

}  // namespace
}  // namespace vrr::bridge::texts
