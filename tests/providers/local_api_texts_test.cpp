// What the local model server engine says, in both languages.
#include "providers/local_api_texts.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

namespace vrr::providers::texts {
namespace {

// Functions that take more than the language are wrapped in lambdas without captures, so that a
// row can hold them just like the plain text functions.
TEST(LocalApiTexts, BothLanguages) {
  // The arguments "{busy}" and "<html>" must come out unchanged, so a text that read its argument
  // as a format pattern, or escaped it, would fail here. In the unreachable text the address, the
  // cause and the line break before the hint are part of the expected wording, and the cause stays
  // in English within the Turkish sentence.
  const test::BilingualCase cases[] = {
      {local_api_name, "Local AI API", "Yerel AI API"},
      {local_api_system_prompt,
       "You are a helpful AI assistant running via Vontari RO Rirado. Provide clear, concise, and "
       "direct answers.",
       "Sen Vontari RO Rirado üzerinden çalışan yardımcı bir yapay zekâ asistanısın. Net, kısa ve "
       "doğrudan yanıt ver."},
      {[](Lang l) { return local_api_error(l, 503, "{busy}"); },
       "Local AI API error (HTTP 503): {busy}", "Yerel AI API hatası (HTTP 503): {busy}"},
      {local_api_empty_answer, "Local AI API returned an empty response.",
       "Yerel AI API boş yanıt döndürdü."},
      {[](Lang l) { return invalid_json_response(l, "<html>"); }, "Invalid JSON response: <html>",
       "Geçersiz JSON yanıtı: <html>"},
      {local_api_unreadable, "Could not read Local API response", "Yerel API yanıtı okunamadı"},
      {[](Lang l) { return local_api_unreachable(l, "http://h:1/v1", "Connection refused"); },
       "Could not connect to Local AI API (http://h:1/v1): Connection refused\nMake sure Ollama or "
       "LM Studio is running.",
       "Yerel AI API sunucusuna (http://h:1/v1) bağlanılamadı: Connection refused\nOllama veya LM "
       "Studio sunucusunun çalıştığından emin olun."},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::providers::texts
