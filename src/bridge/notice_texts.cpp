#include "bridge/notice_texts.hpp"

namespace vrr::bridge {

std::string stranger_refusal_text(Lang lang) {
  return std::string(tr(lang,
                        "🔒 Sorry, only the people the owner of this assistant has allowed can "
                        "use it here.",
                        "🔒 Üzgünüm, bu asistanı burada yalnızca sahibinin izin verdiği kişiler "
                        "kullanabilir."));
}

std::string interrupted_line(Lang lang) {
  return std::string(
      tr(lang, "↻ This answer was interrupted by a restart and prepared again.",
         "↻ Bu yanıt yeniden başlatma nedeniyle yarıda kaldı ve yeniden hazırlandı."));
}

}  // namespace vrr::bridge
