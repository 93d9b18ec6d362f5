/*
 * Builds the replies to chat commands, each from its arguments alone and in the language passed
 * in. Fixed replies pick one of two literals through tr. Replies with values hand tr_format an
 * English and a Turkish template with one shared argument list, so both templates must take the
 * same values in the same order. The larger replies start with a head and append pieces as flags
 * or optionals ask for them. No state is kept and no action is taken here: a text saying that
 * something was reset, stopped or switched is only true if the caller has already done it.
 */
#include "bridge/command_texts.hpp"

#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"
#include "util/strings.hpp"

namespace vrr::bridge::texts {
namespace {

// Gives the language's name in that language itself, so it is not passed through tr. Any value
// other than Lang::En comes out as Turkish, so a third language would need its own case here as
// well as in the two-way texts below.
std::string lang_name(Lang lang) {
  return lang == Lang::En ? "English" : "Türkçe";
}

// The text begins with a space because callers put it straight after the preceding text with no
// separator; a row without the marker then ends without a stray blank.
std::string active_marker(Lang lang) {
  return std::string(tr(lang, " **← active**", " **← aktif**"));
}

// How the engine list names an engine: its id and the shortest name that chooses it.
std::string_view list_label(Engine engine) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when an engine is added. The names are also written out by hand in engine_unknown and in the
  // help text, which have to be kept in step.
  switch (engine) {
    case Engine::Antigravity:
      return "`antigravity` (`agy`)";
    case Engine::ClaudeCode:
      return "`claude-code` (`claude`)";
    case Engine::Codex:
      return "`codex`";
    case Engine::LocalApi:
      return "`local-api` (`ollama`)";
    case Engine::Shell:
      return "`shell`";
  }
  // Reached only by a value outside the enumerators above; the row in engine_list would then start
  // with an empty label.
  return "";
}

}  // namespace

// Shared by the engine and workspace replies, so the same origin reads the same in each. The
// result carries no brackets or emphasis: the callers' templates wrap it as *({})*.
std::string setting_source(Lang lang, bool from_room) {
  return std::string(from_room ? tr(lang, "Room override", "Bu odaya özel")
                               : tr(lang, "Global default", "Genel varsayılan"));
}

// The error text is inserted as it comes, so only the sentence around it follows the room's
// language.
std::string save_failed(Lang lang, const std::string& error) {
  return tr_format(lang, "⚠️ Could not save the room setting: {}",
                   "⚠️ Oda ayarı kaydedilemedi: {}", error);
}

// Takes no flag, unlike stop: the caller chooses this reply when a /stop dropped a waiting message
// rather than a running task.
std::string stop_waiting(Lang lang) {
  return std::string(
      tr(lang,
         "⏹️ **Waiting message dropped.** It will not be answered when the "
         "engine's limit resets. You can send a new message now.",
         "⏹️ **Bekleyen mesaj bırakıldı.** Motorun sınırı sıfırlandığında "
         "yanıtlanmayacak. Yeni mesajınızı gönderebilirsiniz."));
}

// The flag tells whether a task was really cancelled. With false the reply is purely informative,
// so a /stop in an idle room still gets an answer.
std::string stop(Lang lang, bool stopped) {
  if (stopped) {
    return std::string(
        tr(lang, "⏹️ **Active task stopped.** You can send a new message now.",
           "⏹️ **Aktif işlem durduruldu.** Yeni mesajınızı gönderebilirsiniz."));
  }
  return std::string(tr(lang, "ℹ️ There is no active task running in this room right now.",
                        "ℹ️ Bu odada şu anda çalışan aktif bir işlem bulunmuyor."));
}

// States the reset as a completed fact, so it belongs after the conversation memory has been
// cleared, not before.
std::string cleared(Lang lang) {
  return std::string(
      tr(lang, "🧹 **Conversation Cleared.** Memory has been reset — starting a fresh session!",
         "🧹 **Konuşma Geçmişi Temizlendi.** Hafıza sıfırlandı, yeni bir sohbete "
         "başladık!"));
}

std::string help(Lang lang, const std::optional<std::string>& nickname) {
  // A nickname that is absent or blank gives an empty result here, so the next line never builds a
  // bare "@". For example, "alice" becomes "@alice", while no nickname gives "@username" in
  // English and "@kullanici_adi" in Turkish.
  auto nick = non_blank(nickname);
  std::string handle = nick ? "@" + *nick : std::string(tr(lang, "@username", "@kullanici_adi"));
  // Each template has exactly one placeholder, in its first list item, and it receives the handle.
  // The two lists are separate texts: the Turkish one leads with Turkish command names and gives
  // others as aliases, so a new or renamed command has to be entered in both.
  return tr_format(
      lang,
      "🤖 **Vontari RO Rirado Commands:**\n"
      "- `{} <request>` — Mention me in tasks, meetings, boards, tickets, or leave requests\n"
      "- `/engines` (`/motors`, `/providers`) — List installed and available AI engines\n"
      "- `/engine <name>` — Select AI engine for this room (`/engine claude`, `/engine agy`, "
      "`/engine codex`, `/engine ollama`, `/engine reset`)\n"
      "- `/models` — List available models for the active engine (or `/models <engine>`)\n"
      "- `/model <name>` — Set a persistent model for this room (`/model` shows status, "
      "`/model reset` restores default)\n"
      "- `/model <name> <message>` — Run a single message with a different model\n"
      "- `/workspace <path>` (`/dir`) — Set local workspace folder for this room (`/workspace` "
      "shows status, `/workspace reset` restores default)\n"
      "- `/lang` (`/dil`) — Show or switch language for this room (`/lang en`, `/lang tr`, "
      "`/lang reset`)\n"
      "- `/summary` — Get a quick summary of open tasks assigned to me\n"
      "- `/session` — Show this room's engine, model, folder and the terminal command that "
      "continues its session on this computer\n"
      "- `/stop` — Immediately cancel the running task, or drop the message waiting for the "
      "engine's usage limit\n"
      "- `/clear` (`/reset`) — Clear conversation memory for this room",
      "🤖 **Vontari RO Rirado Komutları:**\n"
      "- `{} <istek>` — Görev, toplantı, pano, destek bileti veya izinde beni etiketleyerek "
      "çağırın\n"
      "- `/motorlar` (`/motors`, `/engines`) — Kurulu ve kullanılabilir tüm AI motorlarını "
      "listeler\n"
      "- `/motor <ad>` — Bu oda için AI motorunu seçer (`/motor claude`, `/motor agy`, "
      "`/motor codex`, `/motor ollama`, `/motor sıfırla`)\n"
      "- `/modeller` (`/models`) — Aktif motorun (veya `/modeller <motor>`) kullanılabilir "
      "modellerini listeler\n"
      "- `/model <ad>` — Bu oda için kalıcı model seçer (`/model` durumu gösterir, "
      "`/model sıfırla` varsayılana döner)\n"
      "- `/model <ad> <mesaj>` — Yalnızca o mesaj için tek seferlik farklı model kullanır\n"
      "- `/klasor <yol>` (`/workspace`) — Bu oda için yerel çalışma klasörünü seçer (`/klasor` "
      "durumu gösterir, `/klasor sıfırla` varsayılana döner)\n"
      "- `/dil` (`/lang`) — Bu oda için dili gösterir veya değiştirir (`/dil tr`, `/dil en`, "
      "`/dil sıfırla`)\n"
      "- `/ozet` (`/summary`) — Üzerime atanmış açık görevlerin hızlı özetini getirir\n"
      "- `/oturum` (`/session`) — Bu odanın motorunu, modelini, klasörünü ve oturumu bu "
      "bilgisayarda terminalde sürdüren komutu gösterir\n"
      "- `/dur` (`/stop`) — Devam eden işlemi anında durdurur ya da motorun kullanım sınırı için "
      "bekleyen mesajı bırakır\n"
      "- `/yeni` (`/clear`) — Bu odadaki konuşma hafızasını sıfırlar",
      handle);
}

std::string session(Lang lang, const SessionView& view) {
  // The engine and folder get their backticks from the template, but the model does not, because
  // it arrives as finished markdown and a second pair would break its formatting.
  std::string out =
      tr_format(lang, "🧭 **This room's session:**\n- Engine: `{}`\n- Model: {}\n- Folder: `{}`",
                "🧭 **Bu odanın oturumu:**\n- Motor: `{}`\n- Model: {}\n- Klasör: `{}`",
                engine_display_name(view.engine, lang), view.model, view.folder);
  // The order of the tests matters. A resume command wins whatever keeps_sessions says; that flag
  // is read only when there is no command, to tell "no session yet" from "this engine never has
  // one". With no command and keeps_sessions true, the reply promises that the next message starts
  // a session.
  if (view.resume_command) {
    out += tr_format(
        lang, "\n\nContinue it in a terminal on this computer, in that folder:\n```\n{}\n```",
        "\n\nBu bilgisayarda, o klasörde bir terminalde sürdürmek için:\n```\n{}\n```",
        *view.resume_command);
  } else if (view.keeps_sessions) {
    out += tr(lang, "\n\n_No session yet: the next message starts one._",
              "\n\n_Henüz oturum yok: bir sonraki mesaj başlatır._");
  } else {
    out += tr(lang, "\n\n_This engine keeps no session to continue in a terminal._",
              "\n\n_Bu motorun terminalde sürdürülecek bir oturumu yok._");
  }
  return out;
}

// Only the leading phrase is translated; the layout is the same in both languages, so one fmt
// template serves both. The error is an argument, not part of the template, so braces inside it
// are printed and not parsed.
std::string summary_failed(Lang lang, const std::string& error) {
  return fmt::format("⚠️ {}: {}",
                     tr(lang, "Failed to fetch summary", "Özet alınırken hata oluştu"), error);
}

// ---- language ----

std::string language_show(Lang room_lang, LanguageSource source) {
  // Starts empty and is filled by the switch, which covers the three declared sources. A value
  // outside them would leave the brackets in the reply empty.
  std::string_view source_text;
  switch (source) {
    case LanguageSource::room:
      source_text = tr(room_lang, "Room override", "Bu odaya özel");
      break;
    case LanguageSource::system:
      source_text = tr(room_lang, "System locale (auto)", "Sistem dili (otomatik)");
      break;
    case LanguageSource::global:
      source_text = tr(room_lang, "Global default", "Genel varsayılan");
      break;
  }
  // The language is named by its own name and its code, followed by the source. For Lang::En with
  // LanguageSource::system the first line ends in "*(System locale (auto))*", so the doubled
  // closing bracket is expected.
  return tr_format(room_lang,
                   "🌐 **Active Language:** `{}` (`{}`) *({})*\n\n"
                   "*Usage:* `/lang en` · `/lang tr` · `/lang reset`",
                   "🌐 **Aktif Dil:** `{}` (`{}`) *({})*\n\n"
                   "*Değiştirmek için:* `/dil en` · `/dil tr` · `/dil sıfırla`",
                   lang_name(room_lang), lang_code(room_lang), source_text);
}

// `lang` has to be the language in force after the reset, not the one the room had before: it
// picks the wording and is also the language the text announces.
std::string language_reset(Lang lang) {
  return tr_format(lang, "🌐 **Room language reset.** Using `{}` (`{}`) from now on.",
                   "🌐 **Bu odanın dil ayarı sıfırlandı.** Bundan sonra `{}` (`{}`) kullanılacak.",
                   lang_name(lang), lang_code(lang));
}

// The reply is written in the language just chosen, so each variant can name its own language
// literally and needs no placeholders. These literals repeat what lang_name returns and do not
// follow it if it changes.
std::string language_set(Lang new_lang) {
  return std::string(tr(new_lang,
                        "🌐 **Room language updated:** `English` (`en`)\n\n"
                        "Use `/lang reset` to revert to the default language.",
                        "🌐 **Bu oda için dil güncellendi:** `Türkçe` (`tr`)\n\n"
                        "Varsayılana dönmek için `/dil sıfırla` yazabilirsiniz."));
}

// `word` is what could not be matched to a language, echoed so the user can see it. `lang` is
// therefore the language for the reply, not the one asked for.
std::string language_unsupported(Lang lang, const std::string& word) {
  return tr_format(lang,
                   "⚠️ **Unsupported language:** `{}`\n\n"
                   "Supported languages: `en` (English), `tr` (Türkçe).\n"
                   "Example: `/lang en`, `/lang tr`, `/lang reset`",
                   "⚠️ **Desteklenmeyen dil:** `{}`\n\n"
                   "Desteklenen diller: `tr` (Türkçe), `en` (English).\n"
                   "Örnek: `/dil en`, `/dil tr`, `/dil sıfırla`",
                   word);
}

// ---- engines ----

std::string engine_list(Lang lang, const EngineListView& view) {
  // The layout is shared and only the labels are translated. The engine's source is worded here
  // from a flag, while the model's source arrives as ready text and has to be in the room's
  // language already.
  std::string out = fmt::format(
      "⚙️ **{}:** `{}` *({})*\n", tr(lang, "Active Engine", "Aktif Motor"),
      engine_display_name(view.current_engine, lang), setting_source(lang, view.engine_from_room));
  out += fmt::format("🧠 **{}:** {} *({})*\n", tr(lang, "Active Model", "Aktif Model"),
                     view.active_model, view.model_source);
  out += fmt::format("\n**{}:**\n", tr(lang, "Available Engines", "Kullanılabilir Motorlar"));
  // The index ties two arrays together: available[i] is the state of kEngines[i]. Both have
  // kEngines.size() elements, so the index stays in range, but the caller must fill the flags in
  // kEngines order or states land on the wrong engines. Flags left unset are false and show as not
  // ready.
  for (std::size_t i = 0; i < kEngines.size(); ++i) {
    const Engine engine = kEngines[i].engine;
    std::string status;
    if (view.available[i]) {
      status = tr(lang, "🟢 Ready", "🟢 Hazır");
    } else if (engine == Engine::LocalApi) {
      // The local API is reached at an address rather than installed, so its failure is worded
      // differently and shows the URL that was tried. The URL appears only in this case; a ready
      // local API is listed without it.
      status =
          fmt::format("⚪ {} (`{}`)", tr(lang, "Unreachable", "Erişilemiyor"), view.local_api_url);
    } else {
      status = tr(lang, "⚪ Not installed", "⚪ Kurulu değil");
    }
    // The marker depends only on the room's current engine, not on its availability, so a missing
    // engine can still be marked. For a ready Codex that is current, the English row starts with
    // "- `codex` — " and ends with "🟢 Ready **← active**".
    out += fmt::format("- {} — {} — {}{}\n", list_label(engine), engine_display_name(engine, lang),
                       status, engine == view.current_engine ? active_marker(lang) : "");
  }
  out += tr(lang,
            "\n*Switch:* `/engine <name>` (e.g. `/engine claude`, `/engine ollama`) · "
            "*Reset:* `/engine reset`",
            "\n*Değiştirmek için:* `/motor <ad>` (örn. `/motor claude`, `/motor ollama`) · "
            "*Sıfırlamak için:* `/motor sıfırla`");
  return out;
}

// `default_engine` is the engine that applies now that the room's own choice is gone.
std::string engine_reset(Lang lang, Engine default_engine, bool model_cleared) {
  std::string out = tr_format(
      lang, "⚙️ **Room engine setting reset.** Using global default engine: `{}`.",
      "⚙️ **Bu odanın motor ayarı sıfırlandı.** Genel varsayılan motor kullanılacak: "
      "`{}`.",
      engine_display_name(default_engine, lang));
  // Brings its own leading line break, so leaving it out adds no blank line. It is meant for the
  // case where a room model was dropped together with the engine.
  if (model_cleared) {
    out += tr(lang, "\n*(Previous room-specific model override was also cleared.)*",
              "\n*(Bu odaya özel önceki model seçimi de sıfırlandı.)*");
  }
  return out;
}

std::string engine_unknown(Lang lang, const std::string& word) {
  return tr_format(lang,
                   "⚠️ **Unknown engine:** `{}`\n\n"
                   "Valid engines: `antigravity` (`agy`), `claude-code` (`claude`), `codex`, "
                   "`local-api` (`ollama`), `shell`.\n"
                   "Example: `/engine claude` or `/engine reset`",
                   "⚠️ **Bilinmeyen motor:** `{}`\n\n"
                   "Geçerli motorlar: `antigravity` (`agy`), `claude-code` (`claude`), `codex`, "
                   "`local-api` (`ollama`), `shell`.\n"
                   "Örnek: `/motor claude` veya `/motor sıfırla`",
                   word);
}

// The head reports the switch in every case: an unavailable engine adds a warning but does not
// turn the reply into a refusal. The warning, the note about the model and the closing hint follow
// in that order, each starting with its own line break.
std::string engine_set(Lang lang, Engine engine, bool available, const std::string& local_api_url,
                       bool model_cleared) {
  std::string out = tr_format(lang, "⚙️ **AI engine switched for this room:** `{}`",
                              "⚙️ **Bu oda için AI motoru değiştirildi:** `{}`",
                              engine_display_name(engine, lang));
  if (!available) {
    // Only the local API warning uses local_api_url; for other engines the argument is ignored.
    // Those are named by engine_id instead of the display name used in the head, since the
    // sentence speaks of a command-line tool.
    if (engine == Engine::LocalApi) {
      out += tr_format(
          lang,
          "\n⚠️ Note: Local AI API (`{}`) is not responding right now; ensure Ollama or "
          "LM Studio is running.",
          "\n⚠️ Not: Yerel AI API (`{}`) şu an yanıt vermiyor; Ollama veya LM Studio'nun "
          "çalıştığından emin olun.",
          local_api_url);
    } else {
      out += tr_format(lang,
                       "\n⚠️ Note: `{}` CLI does not appear to be installed on this machine.",
                       "\n⚠️ Not: `{}` CLI aracı şu an bu makinede kurulu görünmüyor.",
                       engine_id(engine));
    }
  }
  if (model_cleared) {
    out += tr(lang, "\n*(Previous room model override was reset because the engine changed.)*",
              "\n*(Motor değiştiği için bu odadaki önceki özel model seçimi varsayılana "
              "sıfırlandı.)*");
  }
  out += tr(lang, "\n\nUse `/models` to list models or `/engine reset` to revert to default.",
            "\n\nModelleri görmek için `/modeller`, varsayılana dönmek için `/motor sıfırla` "
            "yazabilirsiniz.");
  return out;
}

// ---- models ----

std::string model_list(Lang lang, const ModelListView& view) {
  // `live` changes only the label in the heading, telling a list fetched from the engine from a
  // recommended one; the rows below are built the same way for both.
  std::string out =
      fmt::format("📋 **{} — {}** *({})*\n", tr(lang, "Available Models", "Kullanılabilir Modeller"),
                  engine_display_name(view.engine, lang),
                  view.live ? tr(lang, "live list", "canlı liste")
                            : tr(lang, "recommended / static", "önerilen / kayıtlı"));
  out += fmt::format("{}: {} *({})*\n", tr(lang, "Active model", "Aktif model"), view.active_model,
                     view.model_source);
  // The note stands outside the check on the list, so it is still shown when there are no models
  // and can explain why.
  if (view.note) out += fmt::format("*{}*\n", *view.note);
  // With no models, the rows and both hints about choosing one are left out together, and the
  // reply goes from the head straight to the other engines. The blank lines around the rows are
  // added here too, so they vanish with them.
  if (!view.models.empty()) {
    out += "\n";
    for (const auto& m : view.models) {
      // Each row is marked by its own flag and nothing here limits the marker to one row. An
      // active model "m1" described as "fast" gives "- `m1` — fast **← active**"; without a
      // description, the dash is dropped as well.
      std::string marker = m.active ? active_marker(lang) : "";
      if (m.description) {
        out += fmt::format("- `{}` — {}{}\n", m.id, *m.description, marker);
      } else {
        out += fmt::format("- `{}`{}\n", m.id, marker);
      }
    }
    out += "\n";
    out += tr(lang, "*Set persistently:* `/model <model_name>`\n",
              "*Kalıcı seçmek için:* `/model <model_adi>`\n");
    out += tr(lang, "*One-shot usage:* `/model <model_name> <your_message>`\n",
              "*Tek mesajlık kullanmak için:* `/model <model_adi> <mesajiniz>`\n");
  }
  out += tr(lang,
            "*Other engines:* `/models agy` · `/models claude` · `/models codex` · "
            "`/models ollama`",
            "*Diğer motorlar:* `/modeller agy` · `/modeller claude` · `/modeller codex` · "
            "`/modeller ollama`");
  return out;
}

// Differs from engine_unknown in its examples, which show `/models` forms, so the user is led back
// to the command that was typed.
std::string models_unknown_engine(Lang lang, const std::string& word) {
  return tr_format(lang,
                   "⚠️ **Unknown engine:** `{}`\n\n"
                   "Examples: `/models`, `/models agy`, `/models claude`, `/models codex`, "
                   "`/models ollama`",
                   "⚠️ **Bilinmeyen motor:** `{}`\n\n"
                   "Örnek kullanım: `/modeller`, `/modeller agy`, `/modeller claude`, "
                   "`/modeller codex`, `/modeller ollama`",
                   word);
}

std::string model_show(Lang lang, Engine engine, bool engine_from_room,
                       const std::string& active_model, const std::string& model_source) {
  // Four values fill the template in pairs: engine and its source, then model and its source. The
  // model has no backticks here and must bring its own formatting, while the engine name gets them
  // from the template.
  return tr_format(
      lang,
      "🧠 **Active Room Settings:**\n- **Engine:** `{}` *({})*\n- **Model:** {} *({})*\n\n"
      "*Usage:* `/model <name>` · `/model <name> <message>` · `/model reset` · "
      "`/models` · `/engines`",
      "🧠 **Bu Odadaki Aktif Ayarlar:**\n- **Motor:** `{}` *({})*\n- **Model:** {} "
      "*({})*\n\n"
      "*Kullanım:* `/model <ad>` · `/model <ad> <mesaj>` · `/model sıfırla` · "
      "`/modeller` · `/motor`",
      engine_display_name(engine, lang), setting_source(lang, engine_from_room), active_model,
      model_source);
}

// Both values describe what applies after the reset, so the caller has to work out the active
// model again once the room's setting is gone.
std::string model_reset(Lang lang, const std::string& active_model,
                        const std::string& model_source) {
  return tr_format(
      lang, "🧠 **Room model setting reset.** Using {} *({})* from now on.",
      "🧠 **Bu odanın model ayarı sıfırlandı.** Bundan sonra {} *({})* kullanılacak.",
      active_model, model_source);
}

// `name` is a plain model name that gets its backticks here, unlike the ready-made markdown that
// model_show and model_reset take.
std::string model_set(Lang lang, const std::string& name, Engine engine) {
  return tr_format(
      lang,
      "🧠 **Room model updated:** `{}` *(Engine: `{}`)*\n\n"
      "Subsequent messages will use this model. Use `/model reset` to revert to default.",
      "🧠 **Bu oda için model güncellendi:** `{}` *(Motor: `{}`)*\n\n"
      "Sonraki mesajlar bu modelle çalışacak. Varsayılana dönmek için `/model sıfırla` "
      "yazabilirsiniz.",
      name, engine_display_name(engine, lang));
}

// ---- workspace ----

std::string workspace_show_default(Lang lang, const std::string& home) {
  // Uses its own label for the origin instead of setting_source, because the home folder stands in
  // when no folder was configured, neither a room override nor a global default.
  return tr_format(lang,
                   "📁 **Active Workspace:** `{}` *({})*\n\n"
                   "Set a project folder anytime with `/workspace <full_path>` "
                   "(e.g. `/workspace ~/Developer/project`).",
                   "📁 **Aktif Çalışma Klasörü:** `{}` *({})*\n\n"
                   "Belirli bir proje klasöründe çalışmak için `/klasor <tam_yol>` yazabilirsiniz "
                   "(örn. `/klasor ~/Developer/proje`).",
                   home, tr(lang, "Default user home", "Varsayılan kullanıcı dizini"));
}

std::string workspace_show(Lang lang, const std::string& path, bool from_room, FolderState state) {
  // Filled by the switch for each of the three declared states, so the status line always has text
  // for them. The state is passed in; the folder itself is not looked at here.
  std::string_view status;
  switch (state) {
    case FolderState::accessible:
      status = tr(lang, "🟢 Accessible", "🟢 Erişilebilir");
      break;
    case FolderState::blocked:
      // The dashboard address is spelled out in both languages here and again in
      // workspace_blocked, so a change to it has to be made in all four texts.
      status = tr(lang, "🔒 Blocked by OS permissions (grant access via http://127.0.0.1:3721)",
                  "🔒 İşletim sistemi izni engelliyor (http://127.0.0.1:3721 panelinden izin "
                  "verin)");
      break;
    case FolderState::missing:
      status = tr(lang, "⚠️ Directory not found", "⚠️ Klasör bulunamadı");
      break;
  }
  return tr_format(lang,
                   "📁 **Active Workspace:** `{}` *({})*\n- **Status:** {}\n\n"
                   "*Usage:* `/workspace <path>` · `/workspace reset`",
                   "📁 **Aktif Çalışma Klasörü:** `{}` *({})*\n- **Durum:** {}\n\n"
                   "*Kullanım:* `/klasor <yol>` · `/klasor sıfırla`",
                   path, setting_source(lang, from_room), status);
}

// The second sentence says that the room's AI session was renewed as well. This function cannot
// check that, so the caller must have reset the session along with the folder.
std::string workspace_reset(Lang lang, const std::string& folder) {
  return tr_format(lang,
                   "📁 **Room workspace reset.** Using default directory: `{}`.\n"
                   "*(Room AI session was reset so the new directory takes effect.)*",
                   "📁 **Bu odanın çalışma klasörü sıfırlandı.** Bundan sonra varsayılan konum "
                   "kullanılacak: `{}`.\n"
                   "*(Yeni klasörün etkin olması için bu odadaki oturum yenilendi.)*",
                   folder);
}

// The longer answer to a blocked folder, with the steps to take, where workspace_show has only a
// status line. The path is the sole value filled in; the numbered steps are fixed text.
std::string workspace_blocked(Lang lang, const std::string& path) {
  return tr_format(
      lang,
      "🔒 **Folder Access Blocked by OS Permissions:** `{}`\n\n"
      "This directory appears protected by OS privacy controls (such as macOS Documents/Desktop "
      "TCC).\n"
      "1. Open the local dashboard: `http://127.0.0.1:3721`\n"
      "2. Use the permission banner to grant **Full Disk Access** and click **Restart Service** "
      "(or place projects in an unprotected folder such as `~/Developer` or `~/Projects`).",
      "🔒 **Klasöre Erişim İzni Engellendi:** `{}`\n\n"
      "Bu klasör işletim sistemi (ör. macOS Belgeler/Masaüstü koruması) tarafından kısıtlanmış "
      "görünüyor.\n"
      "1. Yerel paneli açın: `http://127.0.0.1:3721`\n"
      "2. Üstteki izin uyarısından **Tam Disk Erişimi** verip **Servisi Yeniden Başlat** "
      "butonuna tıklayın (veya projeyi `~/Developer` / `~/Projects` gibi korumalı olmayan bir "
      "klasöre taşıyın).",
      path);
}

// Promises that later work runs in this folder, so it fits only once the path has been accepted
// and stored; workspace_blocked and workspace_not_found are the replies for a path that fails.
std::string workspace_set(Lang lang, const std::string& path) {
  return tr_format(lang,
                   "📁 **Room workspace set to:** `{}`\n\n"
                   "All subsequent AI actions in this room will run inside this folder. "
                   "*(Use `/workspace reset` to revert)*",
                   "📁 **Bu oda için çalışma klasörü ayarlandı:** `{}`\n\n"
                   "Sonraki tüm AI işlemleri bu klasör içinde çalışacaktır. "
                   "*(Varsayılana dönmek için `/klasor sıfırla`)*",
                   path);
}

std::string workspace_not_found(Lang lang, const std::string& path) {
  return tr_format(lang,
                   "⚠️ **Directory Not Found:** `{}`\n\n"
                   "Please provide an existing folder path on this machine "
                   "(e.g. `/workspace ~/Developer/project`).",
                   "⚠️ **Klasör Bulunamadı:** `{}`\n\n"
                   "Lütfen bu bilgisayarda mevcut bir klasör yolu girin "
                   "(ör. `/klasor ~/Developer/proje`).",
                   path);
}

}  // namespace vrr::bridge::texts
