#pragma once
// The words of the model lists and of the active model, in the user's language: the readable
// names of the fixed lists' aliases, the lists' notes, and where the active model comes from
// (its "source").

#include "i18n/lang.hpp"

#include <string>
#include <string_view>

namespace vrr::providers::texts {

// Shown for an active model that neither has an id nor a label.
std::string default_model(Lang lang);

// ---- labels of the fixed lists' entries ----

std::string o4_mini_label(Lang lang);
std::string claude_sonnet_label(Lang lang);
std::string claude_opus_label(Lang lang);
std::string claude_haiku_label(Lang lang);

// ---- the lists' notes ----

std::string codex_list_note(Lang lang);
std::string claude_list_note(Lang lang);
std::string shell_list_note(Lang lang);
std::string agy_list_failed(Lang lang);
// `url` as configured.
std::string local_list_failed(Lang lang, std::string_view url);
std::string local_list_source(Lang lang, std::string_view url);

// ---- where the active model comes from, and the labels of the tools' own choices ----

std::string source_room(Lang lang);
std::string source_global(Lang lang);
std::string source_automatic(Lang lang);
std::string source_last_session(Lang lang);
std::string source_shell(Lang lang);
std::string no_model_label(Lang lang);  // the shell's "model"
std::string source_codex_setting(Lang lang);
std::string codex_default_label(Lang lang);
std::string source_claude_setting(Lang lang);
std::string claude_default_label(Lang lang);
std::string source_agy_setting(Lang lang);
std::string source_agy_default(Lang lang);
std::string source_agy_unavailable(Lang lang);
std::string source_local_first_model(Lang lang);
std::string source_local_default(Lang lang);

}  // namespace vrr::providers::texts
