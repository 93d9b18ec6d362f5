// The background service's reports in both languages.
#include "service/service_texts.hpp"

#include "i18n/style.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vrr::service::texts {
namespace {

class ServiceTextsTest : public ::testing::Test {
 protected:
  void SetUp() override { style::set_enabled(false); }
};

// The three ways the unit part of an install ends: enabled, refused with a reason, no systemd.
TEST_F(ServiceTextsTest, InstallReport) {
  InstallView view{"/h/.config/autostart/v.desktop", "\"/opt/v\" ui", std::nullopt, std::nullopt};
  const std::string entry_en =
      "  ✅ Desktop autostart entry created:\n"
      "     File: /h/.config/autostart/v.desktop\n"
      "     Command: \"/opt/v\" ui\n"
      "     Info: Starts automatically when you log in to your desktop session.\n";
  const std::string entry_tr =
      "  ✅ Masaüstü otomatik başlatma kaydı oluşturuldu:\n"
      "     Dosya: /h/.config/autostart/v.desktop\n"
      "     Komut: \"/opt/v\" ui\n"
      "     Özellik: Masaüstü oturumu her açıldığında otomatik başlar.\n";
  EXPECT_EQ(install_report(Lang::En, view),
            entry_en +
                "  ℹ️  No systemd user instance answered; only the desktop autostart entry was "
                "set up.\n");
  EXPECT_EQ(
      install_report(Lang::Tr, view),
      entry_tr +
          "  ℹ️  systemd kullanıcı örneği yanıt vermedi; yalnızca masaüstü otomatik "
          "başlatma kaydı oluşturuldu.\n");

  view.unit_problem = unit_path_unusable(Lang::En, "/o'neil/v");
  EXPECT_EQ(install_report(Lang::En, view),
            entry_en +
                "  ⚠️ The systemd user service could not be set up: its path holds a quote, a "
                "backslash or a control character, which a unit cannot carry: /o'neil/v. Only "
                "the desktop autostart entry was set up.\n");
  view.unit_problem = unit_path_unusable(Lang::Tr, "/o'neil/v");
  EXPECT_EQ(
      install_report(Lang::Tr, view),
      entry_tr +
          "  ⚠️ systemd kullanıcı servisi kurulamadı: yolunda bir birimin taşıyamadığı "
          "tırnak, ters eğik çizgi ya da denetim karakteri var: /o'neil/v. Yalnızca "
          "masaüstü otomatik başlatma kaydı oluşturuldu.\n");

  view.unit_problem.reset();
  view.unit_path = "/h/.config/systemd/user/v.service";
  EXPECT_EQ(install_report(Lang::En, view),
            entry_en +
                "  ✅ systemd user service enabled:\n"
                "     Unit: /h/.config/systemd/user/v.service\n"
                "     Info: Starts with your user session (also without a desktop) and restarts "
                "after a crash.\n");
  EXPECT_EQ(install_report(Lang::Tr, view),
            entry_tr +
                "  ✅ systemd kullanıcı servisi etkinleştirildi:\n"
                "     Birim: /h/.config/systemd/user/v.service\n"
                "     Özellik: Kullanıcı oturumuyla (masaüstü olmadan da) başlar ve çökme "
                "sonrasında yeniden başlatılır.\n");
}

TEST_F(ServiceTextsTest, StatusReport) {
  StatusView none;
  EXPECT_EQ(service_status(Lang::En, none),
            "📋 Vontari RO Rirado Background Service Status\n"
            "  Autostart: Not Installed\n"
            "  Runtime Status: Stopped\n");
  EXPECT_EQ(service_status(Lang::Tr, none),
            "📋 Vontari RO Rirado Arka Plan Servis Durumu\n"
            "  Otomatik Başlangıç: Kurulu Değil\n"
            "  Çalışma Durumu: Durduruldu\n");

  StatusView full{true, "\"/opt/v\" ui", "/h/a.desktop", "/h/v.service", "enabled, active", true};
  EXPECT_EQ(service_status(Lang::En, full),
            "📋 Vontari RO Rirado Background Service Status\n"
            "  Autostart: Installed (Active)\n"
            "  Startup Command: \"/opt/v\" ui\n"
            "  Desktop Autostart: /h/a.desktop\n"
            "  systemd User Service: /h/v.service (enabled, active)\n"
            "  Runtime Status: Running (Background)\n");
  full.unit_state.clear();
  EXPECT_EQ(service_status(Lang::Tr, full),
            "📋 Vontari RO Rirado Arka Plan Servis Durumu\n"
            "  Otomatik Başlangıç: Kurulu (Aktif)\n"
            "  Başlangıç Komutu: \"/opt/v\" ui\n"
            "  Masaüstü Otomatik Başlatma: /h/a.desktop\n"
            "  systemd Kullanıcı Servisi: /h/v.service\n"
            "  Çalışma Durumu: Çalışıyor (Arka Planda)\n");
}

TEST_F(ServiceTextsTest, OneLineTextsInBothLanguages) {
  struct Case {
    std::function<std::string(Lang)> text;
    std::string en;
    std::string tr;
  };
  const Case cases[] = {
      {install_heading, "⚡ Vontari RO Rirado Background Service Setup\n",
       "⚡ Vontari RO Rirado Arka Plan Servis Kurulumu\n"},
      {removal_heading, "🗑️ Vontari RO Rirado Background Service Removal\n",
       "🗑️ Vontari RO Rirado Arka Plan Servis Kaldırma\n"},
      {[](Lang l) { return unit_removed(l, "/u"); }, "  ✅ systemd user service removed: /u\n",
       "  ✅ systemd kullanıcı servisi kaldırıldı: /u\n"},
      {[](Lang l) { return entry_removed(l, "/e"); }, "  ✅ Desktop autostart entry removed: /e\n",
       "  ✅ Masaüstü otomatik başlatma kaydı silindi: /e\n"},
      {service_removed, "  ✅ Vontari RO Rirado service removed.\n",
       "  ✅ Vontari RO Rirado servis kaydı başarıyla kaldırıldı.\n"},
      {service_starting, "▶️ Starting Vontari RO Rirado Background Service...\n",
       "▶️ Vontari RO Rirado Arka Plan Servisi Başlatılıyor...\n"},
      {service_stopping, "⏹️ Stopping Vontari RO Rirado Background Service...\n",
       "⏹️ Vontari RO Rirado Arka Plan Servisi Durduruluyor...\n"},
      {instance_started, "  ✅ Vontari RO Rirado started in the background.\n",
       "  ✅ Vontari RO Rirado arka planda başlatıldı.\n"},
      {instances_stopped, "  ✅ Running Vontari RO Rirado processes stopped.\n",
       "  ✅ Çalışan Vontari RO Rirado süreçleri sonlandırıldı.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text(Lang::En), c.en);
    EXPECT_EQ(c.text(Lang::Tr), c.tr);
  }
}

}  // namespace
}  // namespace vrr::service::texts
