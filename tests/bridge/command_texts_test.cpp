/*
 * Pins the exact wording of the replies to chat commands in English and Turkish. The builders take
 * a language plus values or a small view struct and return finished Markdown, so the tests need no
 * bridge, files or network. Long texts are kept as patterns and completed by a helper; the others
 * are written out in place. Optional parts such as notes, status lines and active marks are
 * checked by changing one flag or field and comparing the result. A change of wording, spacing or
 * line breaks in a builder has to be repeated here.
 */
#include "bridge/command_texts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrr::bridge::texts {
namespace {

// Replaces each "{}" of a pattern, in order.
std::string fill(std::string pattern, std::initializer_list<std::string> values) {
  // Values are used in order, one slot per value: "a {} b {}" with "x" and "y" gives "a x b y".
  for (const auto& v : values) {
    // The search starts at the beginning each time, so a value that itself contained "{}" would be
    // filled by the next one. The calls here pass a single value.
    auto pos = pattern.find("{}");
    // Surplus values are ignored and surplus slots stay in the text, where the comparison with the
    // real reply then fails.
    if (pos == std::string::npos) break;
    pattern.replace(pos, 2, v);
  }
  return pattern;
}

// The only slot is the mention, including its "@". The adjacent literals join without a separator,
// so each list item needs its own "\n" and a broken item needs its space before the break.
const std::string kHelpEn =
    "🤖 **Vontari RO Rirado Commands:**\n"
    "- `{} <request>` — Mention me in tasks, meetings, boards, tickets, or leave requests\n"
    "- `/engines` (`/motors`, `/providers`) — List installed and available AI engines\n"
    "- `/engine <name>` — Select AI engine for this room (`/engine claude`, `/engine agy`, "
    "`/engine codex`, `/engine ollama`, `/engine reset`)\n"
    "- `/models` — List available models for the active engine (or `/models <engine>`)\n"
    "- `/model <name>` — Set a persistent model for this room (`/model` shows status, `/model "
    "reset` restores default)\n"
    "- `/model <name> <message>` — Run a single message with a different model\n"
    "- `/workspace <path>` (`/dir`) — Set local workspace folder for this room (`/workspace` shows "
    "status, `/workspace reset` restores default)\n"
    "- `/lang` (`/dil`) — Show or switch language for this room (`/lang en`, `/lang tr`, `/lang "
    "reset`)\n"
    "- `/summary` — Get a quick summary of open tasks assigned to me\n"
    "- `/session` — Show this room's engine, model, folder and the terminal command that "
    "continues its session on this computer\n"
    "- `/stop` — Immediately cancel the running task, or drop the message waiting for the "
    "engine's usage limit\n"
    "- `/clear` (`/reset`) — Clear conversation memory for this room";
// Not a word-for-word twin of the English text: the Turkish command names come first and the
// English ones are given as aliases. A new command needs a line in both.
const std::string kHelpTr =
    "🤖 **Vontari RO Rirado Komutları:**\n"
    "- `{} <istek>` — Görev, toplantı, pano, destek bileti veya izinde beni etiketleyerek çağırın\n"
    "- `/motorlar` (`/motors`, `/engines`) — Kurulu ve kullanılabilir tüm AI motorlarını listeler\n"
    "- `/motor <ad>` — Bu oda için AI motorunu seçer (`/motor claude`, `/motor agy`, `/motor "
    "codex`, `/motor ollama`, `/motor sıfırla`)\n"
    "- `/modeller` (`/models`) — Aktif motorun (veya `/modeller <motor>`) kullanılabilir "
    "modellerini listeler\n"
    "- `/model <ad>` — Bu oda için kalıcı model seçer (`/model` durumu gösterir, `/model sıfırla` "
    "varsayılana döner)\n"
    "- `/model <ad> <mesaj>` — Yalnızca o mesaj için tek seferlik farklı model kullanır\n"
    "- `/klasor <yol>` (`/workspace`) — Bu oda için yerel çalışma klasörünü seçer (`/klasor` "
    "durumu gösterir, `/klasor sıfırla` varsayılana döner)\n"
    "- `/dil` (`/lang`) — Bu oda için dili gösterir veya değiştirir (`/dil tr`, `/dil en`, `/dil "
    "sıfırla`)\n"
    "- `/ozet` (`/summary`) — Üzerime atanmış açık görevlerin hızlı özetini getirir\n"
    "- `/oturum` (`/session`) — Bu odanın motorunu, modelini, klasörünü ve oturumu bu "
    "bilgisayarda terminalde sürdüren komutu gösterir\n"
    "- `/dur` (`/stop`) — Devam eden işlemi anında durdurur ya da motorun kullanım sınırı için "
    "bekleyen mesajı bırakır\n"
    "- `/yeni` (`/clear`) — Bu odadaki konuşma hafızasını sıfırlar";
// The slot takes the folder exactly as it was given. This text is for a folder that exists but
// that the system will not let the service read; a missing folder has its own answer.
const std::string kBlockedEn =
    "🔒 **Folder Access Blocked by OS Permissions:** `{}`\n"
    "\n"
    "This directory appears protected by OS privacy controls (such as macOS Documents/Desktop "
    "TCC).\n"
    "1. Open the local dashboard: `http://127.0.0.1:3721`\n"
    "2. Use the permission banner to grant **Full Disk Access** and click **Restart Service** (or "
    "place projects in an unprotected folder such as `~/Developer` or `~/Projects`).";
const std::string kBlockedTr =
    "🔒 **Klasöre Erişim İzni Engellendi:** `{}`\n"
    "\n"
    "Bu klasör işletim sistemi (ör. macOS Belgeler/Masaüstü koruması) tarafından kısıtlanmış "
    "görünüyor.\n"
    "1. Yerel paneli açın: `http://127.0.0.1:3721`\n"
    "2. Üstteki izin uyarısından **Tam Disk Erişimi** verip **Servisi Yeniden Başlat** butonuna "
    "tıklayın (veya projeyi `~/Developer` / `~/Projects` gibi korumalı olmayan bir klasöre "
    "taşıyın).";

// The nickname is trimmed before the "@" is put in front. A blank one counts as missing, as does
// an empty optional, and the placeholder shown instead depends on the language.
TEST(CommandTexts, HelpNamesTheAssistantOrAPlaceholder) {
  // " Nick " must become "@Nick"; keeping the space would break the mention inside its backticks.
  EXPECT_EQ(help(Lang::En, std::string(" Nick ")), fill(kHelpEn, {"@Nick"}));
  EXPECT_EQ(help(Lang::En, std::string("  ")), fill(kHelpEn, {"@username"}));
  EXPECT_EQ(help(Lang::Tr, std::nullopt), fill(kHelpTr, {"@kullanici_adi"}));
  EXPECT_EQ(help(Lang::Tr, std::string("asistan")), fill(kHelpTr, {"@asistan"}));
}

TEST(CommandTexts, BuiltinAnswers) {
  // The flag tells whether something was really cancelled. With false the user is told that
  // nothing was running, so that a stop without effect is not reported as a success.
  EXPECT_EQ(stop(Lang::En, true),
            "⏹️ **Active task stopped.** You can send a new message now.");
  EXPECT_EQ(stop(Lang::Tr, true),
            "⏹️ **Aktif işlem durduruldu.** Yeni mesajınızı gönderebilirsiniz.");
  EXPECT_EQ(stop(Lang::En, false),
            "ℹ️ There is no active task running in this room right now.");
  EXPECT_EQ(stop(Lang::Tr, false),
            "ℹ️ Bu odada şu anda çalışan aktif bir işlem bulunmuyor.");
  EXPECT_EQ(cleared(Lang::Tr),
            "🧹 **Konuşma Geçmişi Temizlendi.** Hafıza sıfırlandı, yeni bir sohbete "
            "başladık!");
  // The reason is added as it stands after the translated lead-in, so "timed out" stays English in
  // the Turkish reply as well.
  EXPECT_EQ(summary_failed(Lang::En, "timed out"), "⚠️ Failed to fetch summary: timed out");
  EXPECT_EQ(summary_failed(Lang::Tr, "timed out"),
            "⚠️ Özet alınırken hata oluştu: timed out");
  // The bridge tests look for this lead-in at the start of a reply, so rewording it affects them
  // too.
  EXPECT_EQ(save_failed(Lang::En, "disk full"),
            "⚠️ Could not save the room setting: disk full");
  EXPECT_EQ(save_failed(Lang::Tr, "disk full"), "⚠️ Oda ayarı kaydedilemedi: disk full");
}

TEST(CommandTexts, LanguageAnswers) {
  // The language argument does two jobs here: it is the language being reported and the one the
  // reply is written in. The source only changes the words in the last brackets.
  EXPECT_EQ(language_show(Lang::En, LanguageSource::room),
            "🌐 **Active Language:** `English` (`en`) *(Room override)*\n\n"
            "*Usage:* `/lang en` · `/lang tr` · `/lang reset`");
  EXPECT_EQ(language_show(Lang::Tr, LanguageSource::system),
            "🌐 **Aktif Dil:** `Türkçe` (`tr`) *(Sistem dili (otomatik))*\n\n"
            "*Değiştirmek için:* `/dil en` · `/dil tr` · `/dil sıfırla`");
  EXPECT_EQ(language_show(Lang::En, LanguageSource::global),
            "🌐 **Active Language:** `English` (`en`) *(Global default)*\n\n"
            "*Usage:* `/lang en` · `/lang tr` · `/lang reset`");
  // Takes the language that applies after the reset, so the reply is already written in it.
  EXPECT_EQ(language_reset(Lang::En),
            "🌐 **Room language reset.** Using `English` (`en`) from now on.");
  EXPECT_EQ(language_reset(Lang::Tr),
            "🌐 **Bu odanın dil ayarı sıfırlandı.** Bundan sonra `Türkçe` (`tr`) kullanılacak.");
  // Confirms in the newly chosen language, and the way back is given with that language's command
  // name, "/dil" or "/lang".
  EXPECT_EQ(language_set(Lang::Tr),
            "🌐 **Bu oda için dil güncellendi:** `Türkçe` (`tr`)\n\n"
            "Varsayılana dönmek için `/dil sıfırla` yazabilirsiniz.");
  EXPECT_EQ(language_set(Lang::En),
            "🌐 **Room language updated:** `English` (`en`)\n\n"
            "Use `/lang reset` to revert to the default language.");
  // The rejected word is quoted back unchanged. Languages are listed under their own names, so
  // Turkish appears as "Türkçe" in the English reply too.
  EXPECT_EQ(language_unsupported(Lang::En, "fr"),
            "⚠️ **Unsupported language:** `fr`\n\n"
            "Supported languages: `en` (English), `tr` (Türkçe).\n"
            "Example: `/lang en`, `/lang tr`, `/lang reset`");
  // The Turkish version lists Turkish first; the order of the two entries is part of the expected
  // text.
  EXPECT_EQ(language_unsupported(Lang::Tr, "fr"),
            "⚠️ **Desteklenmeyen dil:** `fr`\n\n"
            "Desteklenen diller: `tr` (Türkçe), `en` (English).\n"
            "Örnek: `/dil en`, `/dil tr`, `/dil sıfırla`");
}

TEST(CommandTexts, EngineListMarksTheActiveEngineAndExplainsUnavailableOnes) {
  // One view is filled, checked, and then altered for the second check, so fields that are not
  // assigned again keep their first values.
  EngineListView view;
  view.current_engine = Engine::ClaudeCode;
  view.engine_from_room = true;
  // The model text arrives with its Markdown already in place and is inserted as is. Adding
  // backticks in the builder would double them.
  view.active_model = "**Claude Opus (Most capable)** (`opus`)";
  view.model_source = "Room override";
  // The flags follow the order of the printed list: antigravity, claude-code, codex, local-api,
  // shell. Here codex and local-api are false, and they read "Not installed" and "Unreachable"
  // because one is a program and the other a server.
  view.available = {true, true, false, false, true};
  view.local_api_url = "http://127.0.0.1:11434/v1";
  EXPECT_EQ(engine_list(Lang::En, view),
            "⚙️ **Active Engine:** `Claude Code` *(Room override)*\n"
            "🧠 **Active Model:** **Claude Opus (Most capable)** (`opus`) *(Room override)*\n"
            "\n"
            "**Available Engines:**\n"
            "- `antigravity` (`agy`) — Antigravity (agy) — 🟢 Ready\n"
            "- `claude-code` (`claude`) — Claude Code — 🟢 Ready **← active**\n"
            "- `codex` — OpenAI Codex — ⚪ Not installed\n"
            "- `local-api` (`ollama`) — Local AI API (Ollama / LM Studio) — ⚪ Unreachable "
            "(`http://127.0.0.1:11434/v1`)\n"
            "- `shell` — Local Terminal (Shell) — 🟢 Ready\n"
            "\n"
            "*Switch:* `/engine <name>` (e.g. `/engine claude`, `/engine ollama`) · "
            "*Reset:* `/engine reset`");

  view.current_engine = Engine::Shell;
  view.engine_from_room = false;
  view.active_model = "`Model kullanmıyor (doğrudan terminal)`";
  view.model_source = "Shell motoru";
  // Now only local-api and shell can run. The address set earlier is still in the view but must
  // not be printed, as it belongs to the "Unreachable" status alone.
  view.available = {false, false, false, true, true};
  // The active mark follows the current engine, not availability, and the source reads as the
  // global default because engine_from_room is now false.
  EXPECT_EQ(engine_list(Lang::Tr, view),
            "⚙️ **Aktif Motor:** `Yerel Terminal (Shell)` *(Genel varsayılan)*\n"
            "🧠 **Aktif Model:** `Model kullanmıyor (doğrudan terminal)` *(Shell motoru)*\n"
            "\n"
            "**Kullanılabilir Motorlar:**\n"
            "- `antigravity` (`agy`) — Antigravity (agy) — ⚪ Kurulu değil\n"
            "- `claude-code` (`claude`) — Claude Code — ⚪ Kurulu değil\n"
            "- `codex` — OpenAI Codex — ⚪ Kurulu değil\n"
            "- `local-api` (`ollama`) — Yerel AI API (Ollama / LM Studio) — 🟢 Hazır\n"
            "- `shell` — Yerel Terminal (Shell) — 🟢 Hazır **← aktif**\n"
            "\n"
            "*Değiştirmek için:* `/motor <ad>` (örn. `/motor claude`, `/motor ollama`) · "
            "*Sıfırlamak için:* `/motor sıfırla`");
}

TEST(CommandTexts, EngineChangeAnswers) {
  // The last flag says that the room's model was dropped together with its engine. It adds the
  // second line; with false, as in the next check, the text ends after the engine name.
  EXPECT_EQ(engine_reset(Lang::En, Engine::Codex, true),
            "⚙️ **Room engine setting reset.** Using global default engine: `OpenAI Codex`.\n"
            "*(Previous room-specific model override was also cleared.)*");
  EXPECT_EQ(
      engine_reset(Lang::Tr, Engine::Antigravity, false),
      "⚙️ **Bu odanın motor ayarı sıfırlandı.** Genel varsayılan motor kullanılacak: "
      "`Antigravity (agy)`.");
  // The valid names are listed with their aliases in brackets, and codex and shell have none.
  // Adding an engine or an alias changes this line in both languages.
  EXPECT_EQ(engine_unknown(Lang::En, "xyz"),
            "⚠️ **Unknown engine:** `xyz`\n\n"
            "Valid engines: `antigravity` (`agy`), `claude-code` (`claude`), `codex`, "
            "`local-api` (`ollama`), `shell`.\n"
            "Example: `/engine claude` or `/engine reset`");
  EXPECT_EQ(engine_unknown(Lang::Tr, "xyz"),
            "⚠️ **Bilinmeyen motor:** `xyz`\n\n"
            "Geçerli motorlar: `antigravity` (`agy`), `claude-code` (`claude`), `codex`, "
            "`local-api` (`ollama`), `shell`.\n"
            "Örnek: `/motor claude` veya `/motor sıfırla`");
  // Both notes at once: the availability note comes first, the one about the dropped model second,
  // and the blank line follows whichever is last.
  EXPECT_EQ(engine_set(Lang::En, Engine::LocalApi, false, "http://localhost:1234/v1", true),
            "⚙️ **AI engine switched for this room:** `Local AI API (Ollama / LM Studio)`\n"
            "⚠️ Note: Local AI API (`http://localhost:1234/v1`) is not responding right now; "
            "ensure Ollama or LM Studio is running.\n"
            "*(Previous room model override was reset because the engine changed.)*\n\n"
            "Use `/models` to list models or `/engine reset` to revert to default.");
  // The address is only used for the local API. For codex the note names the missing program, so
  // "unused" must not turn up in the reply.
  EXPECT_EQ(engine_set(Lang::Tr, Engine::Codex, false, "unused", false),
            "⚙️ **Bu oda için AI motoru değiştirildi:** `OpenAI Codex`\n"
            "⚠️ Not: `codex` CLI aracı şu an bu makinede kurulu görünmüyor.\n\n"
            "Modelleri görmek için `/modeller`, varsayılana dönmek için `/motor sıfırla` "
            "yazabilirsiniz.");
  // With the engine available and no model dropped there are no notes, and the usage hint follows
  // the first line directly.
  EXPECT_EQ(engine_set(Lang::En, Engine::Shell, true, "unused", false),
            "⚙️ **AI engine switched for this room:** `Local Terminal (Shell)`\n\n"
            "Use `/models` to list models or `/engine reset` to revert to default.");
}

TEST(CommandTexts, ModelListMarksTheActiveModel) {
  // The view carries everything the reply shows: the builder does not look up models or decide
  // which is active, it only lays out the entries in the order given.
  ModelListView view;
  view.engine = Engine::ClaudeCode;
  view.live = false;
  view.active_model = "**Claude Opus (Most capable)** (`opus`)";
  view.model_source = "Room override";
  // The note is printed in italics on a line of its own under the active model, and the line
  // disappears when there is none.
  view.note = "Claude Code CLI does not expose a live model list.";
  // An entry is an id, an optional label and the active flag. Without a label only the id is
  // printed, with no dash after it, as "custom" shows.
  view.models = {{"sonnet", "Claude Sonnet (Latest)", false},
                 {"opus", "Claude Opus (Most capable)", true},
                 {"custom", std::nullopt, false}};
  EXPECT_EQ(model_list(Lang::En, view),
            "📋 **Available Models — Claude Code** *(recommended / static)*\n"
            "Active model: **Claude Opus (Most capable)** (`opus`) *(Room override)*\n"
            "*Claude Code CLI does not expose a live model list.*\n"
            "\n"
            "- `sonnet` — Claude Sonnet (Latest)\n"
            "- `opus` — Claude Opus (Most capable) **← active**\n"
            "- `custom`\n"
            "\n"
            "*Set persistently:* `/model <model_name>`\n"
            "*One-shot usage:* `/model <model_name> <your_message>`\n"
            "*Other engines:* `/models agy` · `/models claude` · `/models codex` · "
            "`/models ollama`");

  // An empty live list without a note: only the header, the active model and the hint.
  ModelListView empty;
  // With no entries the hints for choosing a model are left out as well, since there is nothing to
  // choose, and no blank line remains in their place.
  empty.engine = Engine::LocalApi;
  empty.live = true;
  empty.active_model = "`llama3.2`";
  empty.model_source = "Yerel AI API varsayılanı";
  EXPECT_EQ(model_list(Lang::Tr, empty),
            "📋 **Kullanılabilir Modeller — Yerel AI API (Ollama / LM Studio)** *(canlı liste)*\n"
            "Aktif model: `llama3.2` *(Yerel AI API varsayılanı)*\n"
            "*Diğer motorlar:* `/modeller agy` · `/modeller claude` · `/modeller codex` · "
            "`/modeller ollama`");

  // A single entry brings the list and both hints back. It also covers an active model without a
  // label, where the mark follows the id directly.
  empty.models = {{"qwen", std::nullopt, true}};
  EXPECT_NE(model_list(Lang::Tr, empty)
                .find("\n\n- `qwen` **← aktif**\n\n*Kalıcı seçmek için:* `/model <model_adi>`\n"
                      "*Tek mesajlık kullanmak için:* `/model <model_adi> <mesajiniz>`\n"),
            std::string::npos);
  // The word is quoted back as typed, with examples that work. Unlike the answer to an unknown
  // "/engine" name, this one does not list the valid engines.
  EXPECT_EQ(models_unknown_engine(Lang::En, "gpt"),
            "⚠️ **Unknown engine:** `gpt`\n\n"
            "Examples: `/models`, `/models agy`, `/models claude`, `/models codex`, "
            "`/models ollama`");
}

TEST(CommandTexts, ModelAnswers) {
  // The boolean tells whether the engine was chosen for the room; here it was not, so it reads as
  // the global default. The model's source is a ready-made text and is independent of that flag.
  EXPECT_EQ(model_show(Lang::Tr, Engine::Codex, false, "`Codex varsayılanı`", "Otomatik"),
            "🧠 **Bu Odadaki Aktif Ayarlar:**\n"
            "- **Motor:** `OpenAI Codex` *(Genel varsayılan)*\n"
            "- **Model:** `Codex varsayılanı` *(Otomatik)*\n\n"
            "*Kullanım:* `/model <ad>` · `/model <ad> <mesaj>` · `/model sıfırla` · `/modeller` · "
            "`/motor`");
  // Both values now come from the room. The closing hint differs by language in its last command,
  // `/engines` here and `/motor` in Turkish.
  EXPECT_EQ(model_show(Lang::En, Engine::Codex, true, "`gpt-5`", "Room override"),
            "🧠 **Active Room Settings:**\n"
            "- **Engine:** `OpenAI Codex` *(Room override)*\n"
            "- **Model:** `gpt-5` *(Room override)*\n\n"
            "*Usage:* `/model <name>` · `/model <name> <message>` · `/model reset` · `/models` · "
            "`/engines`");
  // The arguments describe the model that applies after the reset, not the one that was removed.
  EXPECT_EQ(model_reset(Lang::En, "`Codex default`", "Automatic"),
            "🧠 **Room model setting reset.** Using `Codex default` *(Automatic)* from now on.");
  EXPECT_EQ(model_reset(Lang::Tr, "`Codex varsayılanı`", "Otomatik"),
            "🧠 **Bu odanın model ayarı sıfırlandı.** Bundan sonra `Codex varsayılanı` "
            "*(Otomatik)* kullanılacak.");
  // The model name is shown in the case it was given, and the engine is named beside it because a
  // model setting only makes sense for one engine.
  EXPECT_EQ(model_set(Lang::En, "GPT-5", Engine::Codex),
            "🧠 **Room model updated:** `GPT-5` *(Engine: `OpenAI Codex`)*\n\n"
            "Subsequent messages will use this model. Use `/model reset` to revert to default.");
  EXPECT_EQ(model_set(Lang::Tr, "opus", Engine::ClaudeCode),
            "🧠 **Bu oda için model güncellendi:** `opus` *(Motor: `Claude Code`)*\n\n"
            "Sonraki mesajlar bu modelle çalışacak. Varsayılana dönmek için `/model sıfırla` "
            "yazabilirsiniz.");
}

TEST(CommandTexts, WorkspaceAnswers) {
  // Used when no folder has been chosen anywhere; the home folder is then shown together with a
  // hint on how to set one.
  EXPECT_EQ(workspace_show_default(Lang::Tr, "/home/u"),
            "📁 **Aktif Çalışma Klasörü:** `/home/u` *(Varsayılan kullanıcı dizini)*\n\n"
            "Belirli bir proje klasöründe çalışmak için `/klasor <tam_yol>` yazabilirsiniz "
            "(örn. `/klasor ~/Developer/proje`).");
  EXPECT_EQ(workspace_show_default(Lang::En, "/home/u"),
            "📁 **Active Workspace:** `/home/u` *(Default user home)*\n\n"
            "Set a project folder anytime with `/workspace <full_path>` "
            "(e.g. `/workspace ~/Developer/project`).");
  // The flag picks the source in brackets, room or global, and the folder's state picks the status
  // line. The two vary independently.
  EXPECT_EQ(workspace_show(Lang::En, "/srv/app", true, FolderState::accessible),
            "📁 **Active Workspace:** `/srv/app` *(Room override)*\n"
            "- **Status:** 🟢 Accessible\n\n"
            "*Usage:* `/workspace <path>` · `/workspace reset`");
  // A blocked folder points to the local dashboard within the status line itself, so the long
  // explanation is not repeated here.
  EXPECT_EQ(workspace_show(Lang::Tr, "/srv/app", false, FolderState::blocked),
            "📁 **Aktif Çalışma Klasörü:** `/srv/app` *(Genel varsayılan)*\n"
            "- **Durum:** 🔒 İşletim sistemi izni engelliyor (http://127.0.0.1:3721 panelinden "
            "izin verin)\n\n"
            "*Kullanım:* `/klasor <yol>` · `/klasor sıfırla`");
  // A configured folder can vanish later. The command still shows it, with a warning in the status
  // line.
  EXPECT_NE(workspace_show(Lang::En, "/x", false, FolderState::missing)
                .find("- **Status:** ⚠️ Directory not found\n"),
            std::string::npos);
  // Tells the user that the AI session was renewed too; without this line, lost context after a
  // reset would come as a surprise.
  EXPECT_EQ(workspace_reset(Lang::En, "/home/u"),
            "📁 **Room workspace reset.** Using default directory: `/home/u`.\n"
            "*(Room AI session was reset so the new directory takes effect.)*");
  EXPECT_EQ(workspace_reset(Lang::Tr, "/home/u"),
            "📁 **Bu odanın çalışma klasörü sıfırlandı.** Bundan sonra varsayılan konum "
            "kullanılacak: `/home/u`.\n"
            "*(Yeni klasörün etkin olması için bu odadaki oturum yenilendi.)*");
  // The same path goes into both language patterns, so a difference can only come from the
  // wording.
  EXPECT_EQ(workspace_blocked(Lang::En, "/p"), fill(kBlockedEn, {"/p"}));
  EXPECT_EQ(workspace_blocked(Lang::Tr, "/p"), fill(kBlockedTr, {"/p"}));
  EXPECT_EQ(workspace_set(Lang::Tr, "/srv/app"),
            "📁 **Bu oda için çalışma klasörü ayarlandı:** `/srv/app`\n\n"
            "Sonraki tüm AI işlemleri bu klasör içinde çalışacaktır. "
            "*(Varsayılana dönmek için `/klasor sıfırla`)*");
  // Quotes the path that was refused. Nothing about a new folder is claimed, because the earlier
  // setting stays in force.
  EXPECT_EQ(workspace_not_found(Lang::En, "/nope"),
            "⚠️ **Directory Not Found:** `/nope`\n\n"
            "Please provide an existing folder path on this machine "
            "(e.g. `/workspace ~/Developer/project`).");
}

}  // namespace
}  // namespace vrr::bridge::texts

namespace vrr::bridge {
namespace {

// The end of the session reply depends on two fields: a resume command is printed if there is one;
// otherwise the flag decides between "no session yet" and "this engine keeps no session".
TEST(CommandTexts, SessionPerEngine) {
  struct Case {
    // The fields are engine, model text, folder, whether the engine keeps sessions, and the resume
    // command. {Antigravity, "`m`", "/w", true, none} therefore means a session could exist but
    // has not started.
    texts::SessionView view;
    Lang lang;
    // Only the ending is stored, as that is where the cases differ; the common head is compared in
    // full once, after the loop.
    const char* tail;
  } cases[] = {
      {{Engine::ClaudeCode, "`opus`", "/w", true, "claude --resume s1"},
       Lang::En,
       "\n\nContinue it in a terminal on this computer, in that folder:\n```\nclaude --resume "
       "s1\n```"},
      {{Engine::Codex, "`gpt-5`", "/w", true, "codex resume t1"},
       Lang::Tr,
       "\n\nBu bilgisayarda, o klasörde bir terminalde sürdürmek için:\n```\ncodex resume "
       "t1\n```"},
      {{Engine::Antigravity, "`m`", "/w", true, std::nullopt},
       Lang::En,
       "\n\n_No session yet: the next message starts one._"},
      {{Engine::Shell, "—", "/w", false, std::nullopt},
       Lang::En,
       "\n\n_This engine keeps no session to continue in a terminal._"},
      {{Engine::LocalApi, "`llama`", "/w", false, std::nullopt},
       Lang::Tr,
       "\n\n_Bu motorun terminalde sürdürülecek bir oturumu yok._"},
  };
  for (const auto& c : cases) {
    std::string text = texts::session(c.lang, c.view);
    EXPECT_TRUE(text.ends_with(c.tail)) << text;
    // The model text already contains its backticks, or a dash for the shell, and has to appear
    // unchanged.
    EXPECT_NE(text.find(c.view.model), std::string::npos) << text;
    EXPECT_NE(text.find("`/w`"), std::string::npos) << text;
  }
  // Compares a whole reply, which also fixes the order engine, model, folder and the absence of
  // anything between the head and the ending.
  EXPECT_EQ(texts::session(Lang::En, cases[0].view),
            "🧭 **This room's session:**\n- Engine: `Claude Code`\n- Model: `opus`\n- Folder: "
            "`/w`" +
                std::string(cases[0].tail));
}

}  // namespace
}  // namespace vrr::bridge
