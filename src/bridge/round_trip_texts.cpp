#include "bridge/round_trip_texts.hpp"

#include "bridge/intake_rules.hpp"
#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"
#include "platform/processes.hpp"
#include "util/strings.hpp"

#include <algorithm>

namespace vrr::bridge {

Engine room_engine(bool shell_like, const std::optional<RoomOverride>& room,
                   const AppConfig& config) {
  if (shell_like) return Engine::Shell;
  if (room && room->provider) {
    if (auto engine = engine_from_name(*room->provider)) return *engine;
  }
  return engine_from_name(config.provider).value_or(kDefaultEngine);
}

std::optional<std::string> choose_model(const std::optional<std::string>& one_shot,
                                        const std::optional<RoomOverride>& room,
                                        const AppConfig& config) {
  if (one_shot) return one_shot;
  if (room && room->model) return room->model;
  return config.model;
}

std::optional<std::string> choose_workspace(const std::optional<RoomOverride>& room,
                                            const AppConfig& config) {
  if (room && room->workspace_dir) return room->workspace_dir;
  return config.workspace_dir;
}

bool shell_permitted(const AppConfig& config, const std::optional<std::string>& event_author,
                     const std::optional<std::string>& text_author) {
  const auto& allowed = config.allowed_shell_user_ids;
  auto listed = [&allowed](const std::optional<std::string>& id) {
    if (!id || id->empty()) return false;
    return allowed.empty() || std::find(allowed.begin(), allowed.end(), *id) != allowed.end();
  };
  return config.auto_approve_shell && listed(event_author) && listed(text_author);
}

std::string shell_refusal_text(Lang lang) {
  return std::string(tr(
      lang,
      "🔒 **Security Block:** Direct local `shell` commands are disabled by default for "
      "security, or your account is not authorized.\n\n*To enable, start the bridge with "
      "`--auto-approve` (`AUTO_APPROVE_SHELL=true`) and configure `VONTARI_ALLOWED_SHELL_USERS`.*",
      "🔒 **Güvenlik Engeli:** Doğrudan yerel kabuk (`shell`) komutları güvenlik nedeniyle "
      "varsayılan olarak kapalıdır veya bu işlem için yetkiniz bulunmamaktadır.\n\n*Yönetici "
      "onayı için köprüyü `--auto-approve` (`AUTO_APPROVE_SHELL=true`) ve "
      "`VONTARI_ALLOWED_SHELL_USERS` yetki listesiyle başlatabilirsiniz.*"));
}

std::string not_ready_text(std::string_view engine, Lang lang, std::string_view local_api_url,
                           const std::optional<providers::CliInstallSpec>& recipe) {
  std::string detail;
  if (engine_from_id(engine) == Engine::LocalApi) {
    detail =
        tr_format(lang, "Cannot reach Local AI API server (`{}`). Is Ollama or LM Studio running?",
                  "Yerel AI API sunucusuna (`{}`) erişilemiyor. Ollama veya LM Studio "
                  "çalışıyor mu?",
                  local_api_url);
  } else if (recipe) {
    detail = tr_format(
        lang,
        "`{}` CLI (`{}`) is not installed on this computer.\n\n**Installation options:**\n- "
        "Install with 1 click from the local dashboard (`http://127.0.0.1:3721`)\n- Run "
        "`vontari-ro-rirado setup` in your terminal\n- Direct install:\n```\n{}\n```\n\n_{}_",
        "`{}` CLI aracı (`{}`) bu bilgisayarda kurulu değil.\n\n**Kurulum seçenekleri:**\n- "
        "Yerel panelden (`http://127.0.0.1:3721`) tek tıkla kurabilirsiniz\n- Terminalde "
        "`vontari-ro-rirado setup` çalıştırabilirsiniz\n- Doğrudan "
        "kurulum:\n```\n{}\n```\n\n_{}_",
        recipe->label, recipe->binary, providers::guide_command_for_this_os(*recipe),
        recipe->login_hint(lang));
  } else {
    detail = tr_format(lang, "`{}` CLI was not found on `PATH`.",
                       "`{}` CLI aracı `PATH` üzerinde bulunamadı.", engine);
  }
  return fmt::format("⚠️ **{}**\n\n{}",
                     tr(lang, "AI Provider Not Ready!", "Yapay Zekâ Sağlayıcısı Hazır Değil!"),
                     detail);
}

std::string attachment_content(std::string_view message_text,
                               const std::vector<std::filesystem::path>& downloaded,
                               bool for_shell) {
  if (downloaded.empty()) return std::string(message_text);
  std::string out =
      message_text.empty()
          ? std::string(
                "Kullanıcı aşağıdaki dosya/görsel ek(ler)ini gönderdi. Lütfen içeriğini "
                "inceleyip yanıtla:")
          : std::string(message_text);
  out += "\n\n[Kullanıcının Gönderdiği Ekli Dosyalar]:\n";
  for (const auto& p : downloaded) {
    out += "- ";
    out += for_shell ? platform::sh_quote(p.string()) : p.string();
    out += "\n";
  }
  return out;
}

std::string prompt_with_history(std::string_view content, std::string_view room_title,
                                std::string_view room_id, std::int32_t kind,
                                const std::optional<std::string>& sender_name,
                                const std::vector<HistoryEntry>& entries) {
  if (entries.empty()) return std::string(content);
  std::string out = fmt::format(
      "Sen Vontari RO Rirado üzerinden çalışan yapay zekâ asistanısın. Konu/Oda: '{}' (ID: {}, "
      "Tip: {}). Konuşma geçmişini dikkate alarak yanıt ver.\n\n---\n[Konuşma Geçmişi]:\n",
      room_title, room_id, kind);
  const std::size_t start =
      entries.size() > kPromptHistoryEntries ? entries.size() - kPromptHistoryEntries : 0;
  for (std::size_t i = start; i < entries.size(); ++i) {
    out += fmt::format("{}: {}\n", entries[i].speaker,
                       utf8_prefix(entries[i].text, kPromptEntryChars));
  }
  out += fmt::format("\n[Yeni Kullanıcı Mesajı - {}]:\n{}\n---",
                     sender_name ? *sender_name : std::string(kDefaultSender), content);
  return out;
}

bool engine_keeps_conversation(Engine engine, bool has_stored_session) {
  switch (engine_traits(engine).history) {
    case PromptHistory::Never:
      return true;
    case PromptHistory::WithoutSession:
      return has_stored_session;
    case PromptHistory::Always:
      break;
  }
  return false;
}

std::string engine_error_content(Lang lang, std::string_view error_text) {
  return fmt::format(
      "{}:\n{}",
      tr(lang, "An error occurred or the connection was lost while running the AI engine",
         "Yapay zekâ aracı çalıştırılırken hata oluştu veya bağlantı koptu"),
      error_text);
}

std::string error_comment_text(Lang lang, std::string_view provider_name,
                               std::string_view content) {
  return fmt::format("⚠️ **{}** (`{}`)\n\n---\n\n{}",
                     tr(lang, "Vontari RO Rirado Error", "Vontari RO Rirado Hatası"), provider_name,
                     trim(content));
}

}  // namespace vrr::bridge
