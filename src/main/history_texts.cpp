#include "main/history_texts.hpp"

#include "lib_src/fmt.hpp"
#include "util/strings.hpp"

namespace vrr::app {

namespace {

constexpr std::size_t kLineChars = 100;

std::string_view state_text(const std::string& state, Lang lang) {
  if (state == "queued") return tr(lang, "queued", "sırada");
  if (state == "running") return tr(lang, "running", "çalışıyor");
  if (state == "answered") return tr(lang, "answered", "yanıtlandı");
  if (state == "failed") return tr(lang, "failed", "başarısız");
  if (state == "stopped") return tr(lang, "stopped", "durduruldu");
  if (state == "refused") return tr(lang, "refused", "reddedildi");
  return state;
}

// The text on one line, cut with "…" past the width.
std::string one_line(std::string_view text) {
  std::string flat;
  for (char c : trim(text)) flat += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  if (utf8_length(flat) <= kLineChars) return flat;
  return std::string(utf8_prefix(flat, kLineChars - 1)) + "…";
}

// "2023-11-14 22:13:20 UTC" from the RFC 3339 text.
std::string readable_time(std::int64_t unix_ms) {
  std::string t = journal::rfc3339_utc(unix_ms);
  t[10] = ' ';
  t.pop_back();
  return t + " UTC";
}

std::string duration_text(std::int64_t ms) {
  if (ms < 1000) return fmt::format("{} ms", ms);
  return fmt::format("{:.1f} s", static_cast<double>(ms) / 1000.0);
}

std::string usage_text(const journal::HistoryUsage& u, Lang lang) {
  std::string out =
      fmt::format("{} {} / {} {}", u.input_tokens.value_or(0), tr(lang, "in", "giriş"),
                  u.output_tokens.value_or(0), tr(lang, "out", "çıkış"));
  if (u.cost_usd) out += fmt::format(", ${:.4f}", *u.cost_usd);
  return out;
}

}  // namespace

std::string history_report(const std::vector<journal::HistoryItem>& items, Lang lang) {
  if (items.empty()) {
    return std::string(tr(lang, "No messages in the history.", "Geçmişte mesaj yok.")) + "\n";
  }
  std::string out;
  for (const auto& item : items) {
    std::vector<std::string> parts;
    parts.push_back(readable_time(item.accepted_at));
    parts.push_back(item.room_title.empty() ? item.room_id : item.room_title);
    parts.push_back(item.sender_name.value_or(std::string(tr(lang, "User", "Kullanıcı"))));
    if (item.engine)
      parts.push_back(item.model ? *item.engine + " (" + *item.model + ")" : *item.engine);
    parts.push_back(std::string(state_text(item.state, lang)));
    if (item.finished_at)
      parts.push_back(
          duration_text(std::max<std::int64_t>(0, *item.finished_at - item.accepted_at)));
    if (item.usage) parts.push_back(usage_text(*item.usage, lang));
    out += fmt::format("#{}  {}\n", item.id, fmt::join(parts, " · "));
    out += "  ❯ " + one_line(item.prompt) + "\n";
    if (item.response && !is_blank(*item.response)) out += "  ↳ " + one_line(*item.response) + "\n";
    out += "\n";
  }
  return out;
}

}  // namespace vrr::app
