#include "bridge/summary_texts.hpp"

#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"

#include <algorithm>

namespace vrr::bridge::texts {
namespace {

constexpr std::size_t kListedTasks = 10;

// The first ten bytes ("2025-03-01" of "2025-03-01T09:00:00"); a cut inside a multi-byte
// character moves back to its start.
std::string_view date_part(std::string_view deadline) {
  std::size_t cut = std::min<std::size_t>(10, deadline.size());
  while (cut > 0 && cut < deadline.size() &&
         (static_cast<unsigned char>(deadline[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return deadline.substr(0, cut);
}

std::string task_line(Lang lang, std::size_t number, const vontari::OpenTask& task) {
  std::string title =
      task.title ? *task.title : std::string(tr(lang, "Untitled Task", "Başlıksız Görev"));
  std::string due;
  if (task.deadline) {
    due = fmt::format(" *({}: {})*", tr(lang, "Due", "Son Tarih"), date_part(*task.deadline));
  }
  return fmt::format("{}. **{}**{}\n", number, title, due);
}

}  // namespace

std::string open_tasks_summary(Lang lang, const std::vector<vontari::OpenTask>& tasks) {
  if (tasks.empty()) {
    return std::string(tr(lang,
                          "📋 **Daily Summary:** There are currently no open tasks assigned to me.",
                          "📋 **Günlük Özet:** Şu anda üzerime atanmış açık görev bulunmuyor."));
  }
  std::string out = tr_format(lang, "📋 **Open Tasks Summary ({} items):**\n\n",
                              "📋 **Açık Görev Özeti ({} kayıt):**\n\n", tasks.size());
  for (std::size_t i = 0; i < tasks.size() && i < kListedTasks; ++i) {
    out += task_line(lang, i + 1, tasks[i]);
  }
  return out;
}

}  // namespace vrr::bridge::texts
