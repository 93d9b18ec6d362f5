/*
 * Checks the text side of chat commands: parsing works on strings alone and needs no bridge or
 * service. Input passes through mention stripping, trimming and lower-casing, and then one of two
 * parsers claims it. One parser covers language, engine, model and workspace commands and carries
 * their arguments; the other maps a fixed phrase to a built-in command. The tables hold accepted
 * spellings next to near misses, so loosening a match shows up as a failing row. Both parsers
 * answer with an empty optional when the text is not theirs.
 */
#include "bridge/chat_command.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vrr::bridge {
namespace {

// A readable form of a parse result for failure messages.
std::string describe(const std::optional<ChatCommand>& c) {
  if (!c) return "none";
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The type name's spelling depends on the compiler, so it may serve in failure messages
        // but must not be compared with anything.
        std::string name = typeid(T).name();
        // The alternatives are told apart by their fields, not by a list of types. A new command
        // whose only fields have other names falls through to the bare type name, so its values
        // would be absent from the message.
        if constexpr (requires { v.word; }) {
          // decltype of an unparenthesised member gives its declared type, so the const on v does
          // not matter here. With extra parentheses it would be a const reference, the comparison
          // would be false, and the optional would reach the string concatenation below.
          if constexpr (std::is_same_v<decltype(v.word), std::optional<std::string>>) {
            return name + "(" + v.word.value_or("<none>") + ")";
          } else {
            return name + "(" + v.word + ")";
          }
        } else if constexpr (requires { v.name; }) {
          return name + "(" + v.name + ")";
        } else if constexpr (requires { v.message; }) {
          return name + "(" + v.model + " | " + v.message + ")";
        } else if constexpr (requires { v.path; }) {
          return name + "(" + v.path + ")";
        } else {
          return name;
        }
      },
      *c);
}

// Outer space is trimmed even when the mention stays: "@assistant    " becomes "@assistant". A
// slash further along, as in "hello @bot /x", does not count, because the mention must come first
// and the slash right after it.
TEST(ChatCommandParse, StripLeadingMentionOnlyBeforeASlashCommand) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"@assistant /model", "/model"},
      {"  @assistant    /stop now  ", "/stop now"},
      {"@assistant\t/models claude", "/models claude"},
      {"@assistant\xC2\xA0/engines", "/engines"},  // no-break space after the mention
      {"@assistant hello /model", "@assistant hello /model"},
      {"@assistant", "@assistant"},
      {"@", "@"},
      {"@assistant    ", "@assistant"},
      {"  /lang en ", "/lang en"},
      {"hello @bot /x", "hello @bot /x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_leading_mention_for_slash(c.text), c.expected) << c.text;
  }
}

// Dotted and dotless spellings are separate keywords. "SIFIRLA" lower-cases to "sifirla" with
// dotted letters, so accepting only "sıfırla" would lose the upper-case form.
TEST(ChatCommandParse, ResetKeywordsIgnoreCaseAndSurroundingSpace) {
  for (const char* yes :
       {"reset", " RESET ", "clear", "sifirla", "SIFIRLA", "sıfırla", "Sıfırla", "default",
        "temizle", "TEMIZLE", "varsayilan", "varsayılan", "VARSAYILAN"}) {
    EXPECT_TRUE(is_reset_keyword(yes)) << yes;
  }
  // "auto" and "otomatik" are refused here although "/dil auto" resets the language; only the
  // language command adds those two words. Empty text is no reset either.
  for (const char* no : {"", "resets", "otomatik", "auto", "re set", "none"}) {
    EXPECT_FALSE(is_reset_keyword(no)) << no;
  }
}

// Commands treat extra words differently. "/lang EN please" drops them, "/model reset now" becomes
// a one-shot message "now" for a model called "reset", and "/workspace reset now" is the folder
// "reset now", since paths may contain spaces. Argument case survives, while command names match
// in any case.
TEST(ChatCommandParse, CommandTable) {
  using namespace cmd;
  struct Case {
    const char* text;
    std::optional<ChatCommand> expected;
  } cases[] = {
      // language
      {"/lang", LanguageShow{}},
      {"/DIL", LanguageShow{}},
      {"/dil auto", LanguageReset{}},
      {"/dil OTOMATIK", LanguageReset{}},
      {"/lang reset", LanguageReset{}},
      {"/language Sıfırla", LanguageReset{}},
      {"/lang fr", LanguageSet{"fr"}},
      {"/lang EN please", LanguageSet{"EN"}},
      // engines
      {"/engines", ListEngines{}},
      {"/motorlar everything", ListEngines{}},
      {"/providers", ListEngines{}},
      {"/engine", ListEngines{}},
      {"/ENGINE Claude", EngineSet{"Claude"}},
      {"/ai codex extra", EngineSet{"codex"}},
      {"/engine sıfırla", EngineReset{}},
      {"/motor reset", EngineReset{}},
      {"/provider xyz", EngineSet{"xyz"}},
      // models
      {"/models", ListModels{}},
      {"/Modeller Claude", ListModels{std::string("Claude")}},
      {"@assistant /models claude", ListModels{std::string("claude")}},
      {"/model", ModelShow{}},
      {"/model gpt-5", ModelSet{"gpt-5"}},
      {"/model GPT-5", ModelSet{"GPT-5"}},
      {"/model default", ModelReset{}},
      {"/model SIFIRLA", ModelReset{}},
      {"/model gpt-5 write a haiku", ModelOneShot{"gpt-5", "write a haiku"}},
      {"/model gpt-5   Write\n  a haiku", ModelOneShot{"gpt-5", "Write\n  a haiku"}},
      {"/model reset now", ModelOneShot{"reset", "now"}},
      // workspace
      {"/workspace", WorkspaceShow{}},
      {"/KLASÖR", WorkspaceShow{}},
      {"/klasör C:\\My Projects\\app", WorkspaceSet{"C:\\My Projects\\app"}},
      {"/klasor ~/Developer/Proje", WorkspaceSet{"~/Developer/Proje"}},
      {"/dir reset", WorkspaceReset{}},
      {"/cwd  varsayılan ", WorkspaceReset{}},
      {"/workspace reset now", WorkspaceSet{"reset now"}},
      // not these commands
      {"hello", std::nullopt},
      {"", std::nullopt},
      {"/unknown x", std::nullopt},
      {"/modelx gpt-5", std::nullopt},
      {"model gpt-5", std::nullopt},
      {"@assistant hello /model", std::nullopt},
      {"/stop", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = parse_model_motor_command(c.text);
    EXPECT_EQ(got, c.expected) << c.text << ": got " << describe(got) << ", expected "
                               << describe(c.expected);
  }
}

// A built-in must fill the whole text, so "/stop now" and "/helpme" are no match. "durdur" and
// "sohbeti temizle" work without a slash, but plain "stop" does not.
TEST(ChatCommandParse, BuiltinsMatchTheWholeLowerCasedText) {
  struct Case {
    const char* text;
    std::optional<BuiltinCommand> expected;
  } cases[] = {
      {"/stop", BuiltinCommand::stop},
      {"/dur", BuiltinCommand::stop},
      {"/iptal", BuiltinCommand::stop},
      {"durdur", BuiltinCommand::stop},
      {"/yeni", BuiltinCommand::clear},
      {"/clear", BuiltinCommand::clear},
      {"/reset", BuiltinCommand::clear},
      {"sohbeti temizle", BuiltinCommand::clear},
      {"/help", BuiltinCommand::help},
      {"/yardim", BuiltinCommand::help},
      {"/yardım", BuiltinCommand::help},
      {"/ozet", BuiltinCommand::summary},
      {"/özet", BuiltinCommand::summary},
      {"/summary", BuiltinCommand::summary},
      {"/session", BuiltinCommand::session},
      {"/oturum", BuiltinCommand::session},
      {"/stop now", std::nullopt},
      {"stop", std::nullopt},
      {"/helpme", std::nullopt},
      {"sohbeti", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_builtin_command(c.text), c.expected) << c.text;
  }
}

TEST(ChatCommandParse, LowerCaseIsFullUnicodeAndLocaleFree) {
  EXPECT_EQ(lower_unicode("/ÖZET"), "/özet");
  EXPECT_EQ(lower_unicode("SIFIRLA"), "sifirla");
  // Trimming has to cover Unicode spaces such as U+00A0 and U+3000, not just the ASCII ones.
  EXPECT_EQ(trim_unicode("\xC2\xA0 /dur \xE3\x80\x80"), "/dur");
}

}  // namespace
}  // namespace vrr::bridge
