// The commands users type in a room. Any text either is no command or a command whose
// words are non-empty parts of that text without surrounding blanks.
#include "fuzz_check.hpp"

#include "i18n/unicode_text.hpp"
#include "bridge/chat_command.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

using namespace vrr::bridge;

namespace {

// A non-empty piece of the command text, trimmed.
void check_word(const std::string& word, const std::string& text, bool single_word) {
  FUZZ_CHECK(!word.empty());
  FUZZ_CHECK(vrr::trim_unicode(word) == word);
  FUZZ_CHECK(text.find(word) != std::string::npos);
  if (single_word) FUZZ_CHECK(vrr::find_unicode_space(word) == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string stripped = strip_leading_mention_for_slash(text);
  FUZZ_CHECK(stripped.size() <= text.size());
  FUZZ_CHECK(strip_leading_mention_for_slash(stripped) == stripped);

  (void)is_reset_keyword(text);
  (void)parse_builtin_command(vrr::lower_unicode(stripped));

  const auto command = parse_model_motor_command(text);
  if (!command) return 0;
  FUZZ_CHECK(!stripped.empty() && stripped.front() == '/');
  // The command is the same whichever mention came before it.
  FUZZ_CHECK(parse_model_motor_command(stripped) == command);

  if (const auto* c = std::get_if<cmd::LanguageSet>(&*command)) check_word(c->word, stripped, true);
  if (const auto* c = std::get_if<cmd::EngineSet>(&*command)) check_word(c->word, stripped, true);
  if (const auto* c = std::get_if<cmd::ListModels>(&*command); c && c->word) {
    check_word(*c->word, stripped, true);
  }
  if (const auto* c = std::get_if<cmd::ModelSet>(&*command)) check_word(c->name, stripped, true);
  if (const auto* c = std::get_if<cmd::ModelOneShot>(&*command)) {
    check_word(c->model, stripped, true);
    check_word(c->message, stripped, false);
  }
  if (const auto* c = std::get_if<cmd::WorkspaceSet>(&*command))
    check_word(c->path, stripped, false);
  return 0;
}
