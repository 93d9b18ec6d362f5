#include "providers/installer_texts.hpp"

#include "lib_src/fmt.hpp"

namespace vrr::providers::texts {
namespace {

template <class... Args>
std::string format_in(Lang lang, std::string_view en, std::string_view tr_text, Args&&... args) {
  return fmt::format(fmt::runtime(tr(lang, en, tr_text)), std::forward<Args>(args)...);
}

}  // namespace

std::string install_unsupported(Lang l) {
  return std::string(tr(l, "Automatic CLI installation is not supported for this provider.",
                        "Bu sağlayıcı için otomatik CLI kurulumu desteklenmiyor."));
}

std::string installed(Lang l, std::string_view label) {
  return format_in(l, "{} installed successfully.", "{} başarıyla kuruldu.", label);
}

std::string installed_not_on_path(Lang l, std::string_view label, std::string_view binary) {
  return format_in(l,
                   "{} installer finished, but `{}` is not yet visible in PATH. Restart your "
                   "terminal or RO Rirado.",
                   "{} kurulum betiği tamamlandı ancak `{}` henüz PATH üzerinde görünmüyor. "
                   "Terminali veya RO Rirado'ı yeniden başlatın.",
                   label, binary);
}

std::string install_failed(Lang l, std::string_view label, std::string_view exit) {
  return format_in(
      l, "{} installation failed (exit: {}). You can run the command manually in your terminal.",
      "{} kurulumu başarısız oldu (çıkış: {}). Komutu terminalde manuel çalıştırabilirsiniz.",
      label, exit);
}

std::string installer_not_run(Lang l, std::string_view label, std::string_view error) {
  return format_in(l, "Failed to run {} installer: {}", "{} kurulum komutu çalıştırılamadı: {}",
                   label, error);
}

}  // namespace vrr::providers::texts
