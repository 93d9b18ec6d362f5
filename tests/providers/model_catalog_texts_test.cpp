// The words of the model lists and of the active model, in both languages.
#include "providers/model_catalog_texts.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

namespace vrr::providers::texts {
namespace {

// The fixed lists and notes in model_catalog_test.cpp expect several of these strings word for
// word, so a change of wording has to be made in both places. The default text has no backticks
// here because display_markdown puts them around it.
TEST(ModelCatalogTexts, LabelsAndNotes) {
  // Suffixes such as "(Fast)" are translated, while model names and the command `agy models` stay
  // the same in both languages. The two address texts need a second argument, hence the lambdas.
  const test::BilingualCase cases[] = {
      {default_model, "Default (automatic)", "Varsayılan (otomatik)"},
      {o4_mini_label, "OpenAI o4-mini (Fast)", "OpenAI o4-mini (Hızlı)"},
      {claude_sonnet_label, "Claude Sonnet (Latest)", "Claude Sonnet (Güncel)"},
      {claude_opus_label, "Claude Opus (Most capable)", "Claude Opus (En güçlü)"},
      {claude_haiku_label, "Claude Haiku (Fast)", "Claude Haiku (Hızlı)"},
      {codex_list_note,
       "Codex CLI does not expose a live model list; showing common OpenAI/Codex model names.",
       "Codex CLI canlı model listesi sunmaz; yaygın OpenAI/Codex model adları gösteriliyor."},
      {claude_list_note,
       "Claude Code CLI does not expose a live model list; showing common aliases and example "
       "models.",
       "Claude Code CLI canlı model listesi sunmaz; yaygın takma adlar ve örnek modeller "
       "gösteriliyor."},
      {shell_list_note,
       "The Shell engine executes terminal commands directly and does not use an AI model.",
       "Shell motoru doğrudan terminal komutu çalıştırır; yapay zekâ modeli kullanmaz."},
      {agy_list_failed,
       "Could not run `agy models`. Ensure Antigravity CLI is installed and signed in.",
       "`agy models` komutu çalıştırılamadı. Antigravity CLI kurulu ve oturum açık olmalı."},
      // The address as configured, braces and spaces included.
      {[](Lang l) { return local_list_failed(l, " http://h/{v1} "); },
       "Could not fetch models from Local AI API (` http://h/{v1} `). Is Ollama or LM Studio "
       "running?",
       "Yerel AI API sunucusundan (` http://h/{v1} `) model listesi alınamadı. Ollama veya LM "
       "Studio çalışıyor mu?"},
      {[](Lang l) { return local_list_source(l, "http://h/{v1}"); }, "Source: `http://h/{v1}`",
       "Kaynak: `http://h/{v1}`"},
  };
  test::expect_bilingual(cases);
}

// Most of these fill the source field of an ActiveModelInfo and tell the user which rule chose the
// model. The shell, Codex and Claude default labels go into the label field instead, in answers
// that have no id.
TEST(ModelCatalogTexts, Sources) {
  // The plain "Automatic" and the one that mentions agy are separate texts: the first means that
  // the tool chooses for itself, the second that its model list could not be obtained. The two
  // local texts likewise separate a model found on offer from the built-in fallback.
  const test::BilingualCase cases[] = {
      {source_room, "Room override", "Bu odaya özel"},
      {source_global, "Global default", "Genel varsayılan"},
      {source_automatic, "Automatic", "Otomatik"},
      {source_last_session, "Detected in last session", "Son oturumda algılanan"},
      {source_shell, "Shell engine", "Shell motoru"},
      {no_model_label, "No AI model (direct terminal)", "Model kullanmıyor (doğrudan terminal)"},
      {source_codex_setting, "Codex CLI setting", "Codex CLI ayarı"},
      {codex_default_label, "Codex default", "Codex varsayılanı"},
      {source_claude_setting, "Claude Code setting", "Claude Code ayarı"},
      {claude_default_label, "Claude Code default", "Claude Code varsayılanı"},
      {source_agy_setting, "Antigravity CLI setting", "Antigravity CLI ayarı"},
      {source_agy_default, "Antigravity default", "Antigravity varsayılanı"},
      {source_agy_unavailable, "Automatic (agy unavailable)", "Otomatik (agy erişilemiyor)"},
      {source_local_first_model, "Local AI API (auto first model)",
       "Yerel AI API (otomatik ilk model)"},
      {source_local_default, "Local AI API default", "Yerel AI API varsayılanı"},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::providers::texts
