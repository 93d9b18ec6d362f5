#pragma once
// The two languages of every user-facing text, and how they are recognised.

#include <optional>
#include <string>
#include <string_view>

namespace vrr {

enum class Lang { Tr, En };

// "tr" / "en".
std::string_view lang_code(Lang lang);

// Recognises "tr", "en", "tr-..."/"tr_...", "en-..."/"en_...", and the language's names
// (after trimming and full Unicode lower-casing); nothing otherwise.
std::optional<Lang> parse_lang(std::string_view text);
// VONTARI_LANG, LC_ALL, LC_MESSAGES, LANG (each cut at the first "."), else Tr.
Lang detect_system_lang();
// The parsed text when given and recognised, else the system language.
Lang lang_from_opt(const std::optional<std::string>& text);

// Picks the message variant for `lang`. Every bilingual text goes through this, English
// first, so both variants stand next to each other where the message is produced.
inline std::string_view tr(Lang lang, std::string_view en, std::string_view tr_text) {
  return lang == Lang::En ? en : tr_text;
}

}  // namespace vrr
