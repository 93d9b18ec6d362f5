// The installer's reports in both languages.
#include "providers/installer_texts.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

namespace vrr::providers::texts {
namespace {

TEST(InstallerTexts, BothLanguages) {
  const test::BilingualCase cases[] = {
      {install_unsupported, "Automatic CLI installation is not supported for this provider.",
       "Bu sağlayıcı için otomatik CLI kurulumu desteklenmiyor."},
      {[](Lang l) { return installed(l, "Tool {x}"); }, "Tool {x} installed successfully.",
       "Tool {x} başarıyla kuruldu."},
      {[](Lang l) { return installed_not_on_path(l, "Tool", "tl"); },
       "Tool installer finished, but `tl` is not yet visible in PATH. Restart your terminal or RO "
       "Rirado.",
       "Tool kurulum betiği tamamlandı ancak `tl` henüz PATH üzerinde görünmüyor. Terminali veya "
       "RO Rirado'ı yeniden başlatın."},
      {[](Lang l) { return install_failed(l, "Tool", "exit code: 3"); },
       "Tool installation failed (exit: exit code: 3). You can run the command manually in your "
       "terminal.",
       "Tool kurulumu başarısız oldu (çıkış: exit code: 3). Komutu terminalde manuel "
       "çalıştırabilirsiniz."},
      // The word order differs: the tool's name leads the Turkish text.
      {[](Lang l) { return installer_not_run(l, "Tool", "timed out {}"); },
       "Failed to run Tool installer: timed out {}",
       "Tool kurulum komutu çalıştırılamadı: timed out {}"},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::providers::texts
