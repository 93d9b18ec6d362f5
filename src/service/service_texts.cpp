#include "service/service_texts.hpp"

#include "i18n/style.hpp"

namespace vrr::service::texts {

using style::Color;

namespace {

// "     <name>: <value>" under a report's line.
std::string detail_line(std::string_view name, std::string_view value) {
  return "     " + std::string(name) + ": " + std::string(value) + "\n";
}

// "  <name>: <value>" of the status report.
std::string status_line(std::string_view name, std::string_view value) {
  return "  " + std::string(name) + ": " + std::string(value) + "\n";
}

}  // namespace

std::string install_heading(Lang l) {
  return style::paint(tr(l, "⚡ Vontari RO Rirado Background Service Setup",
                         "⚡ Vontari RO Rirado Arka Plan Servis Kurulumu"),
                      Color::Cyan, true) +
         "\n";
}

std::string unit_path_unusable(Lang l, std::string_view executable) {
  return std::string(tr(l,
                        "its path holds a quote, a backslash or a control character, "
                        "which a unit cannot carry: ",
                        "yolunda bir birimin taşıyamadığı tırnak, ters eğik çizgi ya "
                        "da denetim karakteri var: ")) +
         std::string(executable) +
         std::string(tr(l, ". Only the desktop autostart entry was set up.",
                        ". Yalnızca masaüstü otomatik başlatma kaydı oluşturuldu."));
}

std::string install_report(Lang l, const InstallView& view) {
  std::string out = "  " +
                    style::paint(tr(l, "✅ Desktop autostart entry created:",
                                    "✅ Masaüstü otomatik başlatma kaydı oluşturuldu:"),
                                 Color::Green, true) +
                    "\n";
  out += detail_line(tr(l, "File", "Dosya"), view.entry_path);
  out += detail_line(tr(l, "Command", "Komut"), view.command);
  out += detail_line(tr(l, "Info", "Özellik"),
                     tr(l, "Starts automatically when you log in to your desktop session.",
                        "Masaüstü oturumu her açıldığında otomatik başlar."));
  if (view.unit_path) {
    out += "  " +
           style::paint(tr(l, "✅ systemd user service enabled:",
                           "✅ systemd kullanıcı servisi etkinleştirildi:"),
                        Color::Green, true) +
           "\n";
    out += detail_line(tr(l, "Unit", "Birim"), *view.unit_path);
    out += detail_line(
        tr(l, "Info", "Özellik"),
        tr(l,
           "Starts with your user session (also without a desktop) and restarts after a "
           "crash.",
           "Kullanıcı oturumuyla (masaüstü olmadan da) başlar ve çökme sonrasında yeniden "
           "başlatılır."));
  } else if (view.unit_problem) {
    out += "  " +
           style::yellow(std::string(tr(l, "⚠️ The systemd user service could not be set up: ",
                                        "⚠️ systemd kullanıcı servisi kurulamadı: ")) +
                         *view.unit_problem) +
           "\n";
  } else {
    out +=
        "  " +
        std::string(tr(l,
                       "ℹ️  No systemd user instance answered; only the desktop autostart "
                       "entry was set up.",
                       "ℹ️  systemd kullanıcı örneği yanıt vermedi; yalnızca masaüstü "
                       "otomatik başlatma kaydı oluşturuldu.")) +
        "\n";
  }
  return out;
}

std::string removal_heading(Lang l) {
  return style::paint(tr(l, "🗑️ Vontari RO Rirado Background Service Removal",
                         "🗑️ Vontari RO Rirado Arka Plan Servis Kaldırma"),
                      Color::Cyan, true) +
         "\n";
}

std::string unit_removed(Lang l, std::string_view unit_path) {
  return "  ✅ " +
         std::string(
             tr(l, "systemd user service removed", "systemd kullanıcı servisi kaldırıldı")) +
         ": " + std::string(unit_path) + "\n";
}

std::string entry_removed(Lang l, std::string_view entry_path) {
  return "  ✅ " +
         std::string(
             tr(l, "Desktop autostart entry removed", "Masaüstü otomatik başlatma kaydı silindi")) +
         ": " + std::string(entry_path) + "\n";
}

std::string service_removed(Lang l) {
  return "  " +
         std::string(tr(l, "✅ Vontari RO Rirado service removed.",
                        "✅ Vontari RO Rirado servis kaydı başarıyla kaldırıldı.")) +
         "\n";
}

std::string service_status(Lang l, const StatusView& view) {
  std::string out = style::paint(tr(l, "📋 Vontari RO Rirado Background Service Status",
                                    "📋 Vontari RO Rirado Arka Plan Servis Durumu"),
                                 Color::Cyan, true) +
                    "\n";
  out += status_line(tr(l, "Autostart", "Otomatik Başlangıç"),
                     view.installed ? style::paint(tr(l, "Installed (Active)", "Kurulu (Aktif)"),
                                                   Color::Green, true)
                                    : style::yellow(tr(l, "Not Installed", "Kurulu Değil")));
  if (view.installed) {
    if (view.command)
      out += status_line(tr(l, "Startup Command", "Başlangıç Komutu"), *view.command);
    if (view.entry_path) {
      out +=
          status_line(tr(l, "Desktop Autostart", "Masaüstü Otomatik Başlatma"), *view.entry_path);
    }
    if (view.unit_path) {
      out += status_line(
          tr(l, "systemd User Service", "systemd Kullanıcı Servisi"),
          *view.unit_path + (view.unit_state.empty() ? "" : " (" + view.unit_state + ")"));
    }
  }
  out += status_line(tr(l, "Runtime Status", "Çalışma Durumu"),
                     view.running
                         ? style::paint(tr(l, "Running (Background)", "Çalışıyor (Arka Planda)"),
                                        Color::Green, true)
                         : style::yellow(tr(l, "Stopped", "Durduruldu")));
  return out;
}

std::string service_starting(Lang l) {
  return style::paint(tr(l, "▶️ Starting Vontari RO Rirado Background Service...",
                         "▶️ Vontari RO Rirado Arka Plan Servisi Başlatılıyor..."),
                      Color::Green, true) +
         "\n";
}

std::string service_stopping(Lang l) {
  return style::paint(tr(l, "⏹️ Stopping Vontari RO Rirado Background Service...",
                         "⏹️ Vontari RO Rirado Arka Plan Servisi Durduruluyor..."),
                      Color::Yellow, true) +
         "\n";
}

std::string instance_started(Lang l) {
  return "  " +
         style::paint(tr(l, "✅ Vontari RO Rirado started in the background.",
                         "✅ Vontari RO Rirado arka planda başlatıldı."),
                      Color::Green, true) +
         "\n";
}

std::string instances_stopped(Lang l) {
  return "  " +
         style::green(tr(l, "✅ Running Vontari RO Rirado processes stopped.",
                         "✅ Çalışan Vontari RO Rirado süreçleri sonlandırıldı.")) +
         "\n";
}

}  // namespace vrr::service::texts
