#include "providers/model_catalog_texts.hpp"

#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::providers::texts {
namespace {

std::string pick(Lang lang, std::string_view en, std::string_view tr_text) {
  return std::string(tr(lang, en, tr_text));
}

}  // namespace

std::string default_model(Lang l) {
  return pick(l, "Default (automatic)", "Varsayılan (otomatik)");
}

// ---- labels ----

std::string o4_mini_label(Lang l) {
  return pick(l, "OpenAI o4-mini (Fast)", "OpenAI o4-mini (Hızlı)");
}

std::string claude_sonnet_label(Lang l) {
  return pick(l, "Claude Sonnet (Latest)", "Claude Sonnet (Güncel)");
}

std::string claude_opus_label(Lang l) {
  return pick(l, "Claude Opus (Most capable)", "Claude Opus (En güçlü)");
}

std::string claude_haiku_label(Lang l) {
  return pick(l, "Claude Haiku (Fast)", "Claude Haiku (Hızlı)");
}

// ---- notes ----

std::string codex_list_note(Lang l) {
  return pick(
      l, "Codex CLI does not expose a live model list; showing common OpenAI/Codex model names.",
      "Codex CLI canlı model listesi sunmaz; yaygın OpenAI/Codex model adları gösteriliyor.");
}

std::string claude_list_note(Lang l) {
  return pick(l,
              "Claude Code CLI does not expose a live model list; showing common aliases and "
              "example models.",
              "Claude Code CLI canlı model listesi sunmaz; yaygın takma adlar ve örnek modeller "
              "gösteriliyor.");
}

std::string shell_list_note(Lang l) {
  return pick(l,
              "The Shell engine executes terminal commands directly and does not use an AI model.",
              "Shell motoru doğrudan terminal komutu çalıştırır; yapay zekâ modeli kullanmaz.");
}

std::string agy_list_failed(Lang l) {
  return pick(l, "Could not run `agy models`. Ensure Antigravity CLI is installed and signed in.",
              "`agy models` komutu çalıştırılamadı. Antigravity CLI kurulu ve oturum açık olmalı.");
}

std::string local_list_failed(Lang l, std::string_view url) {
  return tr_format(l,
                   "Could not fetch models from Local AI API (`{}`). Is Ollama "
                   "or LM Studio running?",
                   "Yerel AI API sunucusundan (`{}`) model listesi alınamadı. "
                   "Ollama veya LM Studio çalışıyor mu?",
                   url);
}

std::string local_list_source(Lang l, std::string_view url) {
  return fmt::format("{}: `{}`", tr(l, "Source", "Kaynak"), url);
}

// ---- sources ----

std::string source_room(Lang l) {
  return pick(l, "Room override", "Bu odaya özel");
}

std::string source_global(Lang l) {
  return pick(l, "Global default", "Genel varsayılan");
}

std::string source_automatic(Lang l) {
  return pick(l, "Automatic", "Otomatik");
}

std::string source_last_session(Lang l) {
  return pick(l, "Detected in last session", "Son oturumda algılanan");
}

std::string source_shell(Lang l) {
  return pick(l, "Shell engine", "Shell motoru");
}

std::string no_model_label(Lang l) {
  return pick(l, "No AI model (direct terminal)", "Model kullanmıyor (doğrudan terminal)");
}

std::string source_codex_setting(Lang l) {
  return pick(l, "Codex CLI setting", "Codex CLI ayarı");
}

std::string codex_default_label(Lang l) {
  return pick(l, "Codex default", "Codex varsayılanı");
}

std::string source_claude_setting(Lang l) {
  return pick(l, "Claude Code setting", "Claude Code ayarı");
}

std::string claude_default_label(Lang l) {
  return pick(l, "Claude Code default", "Claude Code varsayılanı");
}

std::string source_agy_setting(Lang l) {
  return pick(l, "Antigravity CLI setting", "Antigravity CLI ayarı");
}

std::string source_agy_default(Lang l) {
  return pick(l, "Antigravity default", "Antigravity varsayılanı");
}

std::string source_agy_unavailable(Lang l) {
  return pick(l, "Automatic (agy unavailable)", "Otomatik (agy erişilemiyor)");
}

std::string source_local_first_model(Lang l) {
  return pick(l, "Local AI API (auto first model)", "Yerel AI API (otomatik ilk model)");
}

std::string source_local_default(Lang l) {
  return pick(l, "Local AI API default", "Yerel AI API varsayılanı");
}

}  // namespace vrr::providers::texts
