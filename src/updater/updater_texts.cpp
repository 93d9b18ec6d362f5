#include "updater/updater_texts.hpp"

#include "i18n/style.hpp"

namespace vrr::updater::texts {

std::string downloading(Lang l, std::string_view address) {
  return style::paint(tr(l, "📥 Downloading new Vontari RO Rirado release...",
                         "📥 Yeni Vontari RO Rirado sürümü indiriliyor..."),
                      style::Color::Cyan, true) +
         "\n   " + std::string(tr(l, "Source", "Kaynak")) + ": " + std::string(address) + "\n";
}

std::string updated(Lang l, std::string_view location) {
  return style::paint(tr(l, "✅ Vontari RO Rirado updated successfully!",
                         "✅ Vontari RO Rirado başarıyla güncellendi!"),
                      style::Color::Green, true) +
         "\n   " + std::string(tr(l, "Location", "Konum")) + ": " + std::string(location) + "\n";
}

std::string download_failed(Lang l) {
  return std::string(tr(l, "Failed to download update", "Güncelleme dosyası indirilemedi"));
}

std::string no_executable_path(Lang l) {
  return std::string(tr(l, "Could not determine current executable path",
                        "Mevcut çalıştırılabilir dosya yolu tespit edilemedi"));
}

std::string too_large(Lang l, std::uint64_t limit, std::uint64_t size) {
  return std::string(tr(l, "Update file exceeds maximum allowed size",
                        "Güncelleme dosyası izin verilen maksimum boyutu aşıyor")) +
         " (" + std::to_string(limit) + " bytes): " + std::to_string(size) + " bytes";
}

std::string grew_too_large(Lang l, std::uint64_t limit) {
  return std::string(tr(l, "Update file exceeded maximum allowed size",
                        "Güncelleme dosyası izin verilen maksimum boyutu aştı")) +
         " (" + std::to_string(limit) + " bytes)";
}

std::string transfer_broken(Lang l) {
  return std::string(tr(l, "Failed to read downloaded chunk", "İndirilen veri okunamadı"));
}

std::string server_error(Lang l) {
  return std::string(tr(l, "Update server returned an error", "Güncelleme sunucusu hata döndürdü"));
}

std::string empty_download(Lang l) {
  return std::string(tr(l, "Downloaded update file is empty", "İndirilen güncelleme dosyası boş"));
}

std::string checksum_mismatch(Lang l) {
  return std::string(tr(l, "Downloaded update does not match its published checksum",
                        "İndirilen güncelleme dosyası yayımlanan sağlama değeriyle eşleşmiyor"));
}

}  // namespace vrr::updater::texts
