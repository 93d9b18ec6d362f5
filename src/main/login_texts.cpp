#include "main/login_texts.hpp"

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::app::texts {

std::string login_heading() {
  return style::paint("🔐 Vontari RO Rirado Login", style::Color::Cyan, true) + "\n";
}

std::string login_needs_api_key() {
  return style::yellow(
             "⚠️ Vontari RO Rirado yalnızca AI Asistan API anahtarı (API Key + API Secret) "
             "ile "
             "çalışır.\nVontari uygulamasında 'AI Asistanlar' menüsünden bir asistan oluşturup:\n"
             "  vontari-ro-rirado login --api-key <API_KEY> --api-secret <API_SECRET>\n"
             "komutuyla bağlanabilirsiniz.") +
         "\n";
}

std::string login_authenticating() {
  return "Authenticating via API Key (TokenExchange)...\n";
}

std::string login_failed(std::string_view error) {
  return fmt::format("{} {}\n", style::paint("❌ API Key Login failed:", style::Color::Red, true),
                     error);
}

std::string login_succeeded() {
  return style::paint("✅ API Key authentication successful!", style::Color::Green, true) + "\n";
}

std::string login_saved() {
  return "Credentials saved to ~/.vontari/credentials.json\n";
}

}  // namespace vrr::app::texts
