#include "providers/installer_texts.hpp"

#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::providers::texts {
std::string install_unsupported(Lang l) {
  return std::string(tr(l, "Automatic CLI installation is not supported for this provider.",
                        "Bu sağlayıcı için otomatik CLI kurulumu desteklenmiyor."));
}

std::string installed(Lang l, std::string_view label) {
  return tr_format(l, "{} installed successfully.", "{} başarıyla kuruldu.", label);
}

std::string installed_not_on_path(Lang l, std::string_view label, std::string_view binary) {
  return tr_format(l,
                   "{} installer finished, but `{}` is not yet visible in PATH. Restart your "
                   "terminal or RO Rirado.",
                   "{} kurulum betiği tamamlandı ancak `{}` henüz PATH üzerinde görünmüyor. "
                   "Terminali veya RO Rirado'ı yeniden başlatın.",
                   label, binary);
}

std::string install_failed(Lang l, std::string_view label, std::string_view exit) {
  return tr_format(
      l, "{} installation failed (exit: {}). You can run the command manually in your terminal.",
      "{} kurulumu başarısız oldu (çıkış: {}). Komutu terminalde manuel çalıştırabilirsiniz.",
      label, exit);
}

std::string installer_not_run(Lang l, std::string_view label, std::string_view error) {
  return tr_format(l, "Failed to run {} installer: {}", "{} kurulum komutu çalıştırılamadı: {}",
                   label, error);
}

}  // namespace vrr::providers::texts
