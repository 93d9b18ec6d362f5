#include "providers/local_api_texts.hpp"

#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::providers::texts {

std::string local_api_name(Lang l) {
  return std::string(tr(l, "Local AI API", "Yerel AI API"));
}

std::string local_api_system_prompt(Lang l) {
  return std::string(
      tr(l,
         "You are a helpful AI assistant running via Vontari RO Rirado. Provide clear, concise, "
         "and direct answers.",
         "Sen Vontari RO Rirado üzerinden çalışan yardımcı bir yapay zekâ asistanısın. Net, "
         "kısa ve doğrudan yanıt ver."));
}

std::string local_api_error(Lang l, unsigned status, std::string_view body) {
  return fmt::format("{} (HTTP {}): {}", tr(l, "Local AI API error", "Yerel AI API hatası"), status,
                     body);
}

std::string local_api_empty_answer(Lang l) {
  return std::string(
      tr(l, "Local AI API returned an empty response.", "Yerel AI API boş yanıt döndürdü."));
}

std::string invalid_json_response(Lang l, std::string_view text) {
  return fmt::format("{}: {}", tr(l, "Invalid JSON response", "Geçersiz JSON yanıtı"), text);
}

std::string local_api_unreadable(Lang l) {
  return std::string(tr(l, "Could not read Local API response", "Yerel API yanıtı okunamadı"));
}

std::string local_api_unreachable(Lang l, std::string_view base_url, std::string_view error) {
  return tr_format(l,
                   "Could not connect to Local AI API ({}): {}\nMake sure "
                   "Ollama or LM Studio is running.",
                   "Yerel AI API sunucusuna ({}) bağlanılamadı: {}\nOllama "
                   "veya LM Studio sunucusunun çalıştığından emin olun.",
                   base_url, error);
}

}  // namespace vrr::providers::texts
