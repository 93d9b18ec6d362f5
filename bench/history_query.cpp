// History questions against a journal of 100,000 answered messages in 20 rooms: the latest
// page, a page further back, one room, a rare word, and words in every tenth and in every
// message, also in a room without any (the worst case: every match is gone through). Each through
// Journal::history, as the dashboard and `history` ask it. Prints the median and slowest time of
// each, and the slowest median as the figure scripts/bench reads (goal: under 50 ms).
//
//   build/bench/bench_history_query [rows] [rounds]

#include "figures.hpp"
#include "journal/journal.hpp"
#include "journal/sqlite.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vrr::journal;

const char* const kWords[] = {"build",  "deploy", "server", "tests", "review", "branch",
                              "merge",  "config", "cache",  "login", "report", "query",
                              "memory", "thread", "socket", "index", "backup", "alert"};

bool fill(const fs::path& path, int rows) {
  {
    Journal created = Journal::open(path, std::chrono::system_clock::now());
    if (!created.enabled()) return false;
  }
  auto db = Db::open(path);
  if (!db) return false;
  auto tx = Transaction::begin(*db);
  if (!tx) return false;
  auto insert = db->prepare(
      "INSERT INTO messages (key, room_id, room_kind, room_title, author_name, text, engine, "
      "state, accepted_at, finished_at, answer, input_tokens, output_tokens) VALUES (?1, ?2, 3, "
      "?3, 'Ayşe', ?4, 'claude-code', 'answered', ?5, ?6, ?7, 1200, 300)");
  if (!insert) {
    std::fprintf(stderr, "%s\n", insert.error().full_text().c_str());
    return false;
  }
  const std::int64_t start = 1'700'000'000'000;
  for (int i = 0; i < rows; ++i) {
    std::string text = "please ";
    for (int w = 0; w < 6; ++w) text += std::string(kWords[(i * 7 + w * 5) % 18]) + " ";
    text += "item " + std::to_string(i);
    if (i % 10 == 0) text += " frequent";
    if (i % 9973 == 0) text += " zebra";
    std::string answer = "Done: the " + std::string(kWords[i % 18]) + " step for item " +
                         std::to_string(i) + " passed, and the " + kWords[(i + 3) % 18] +
                         " was updated as asked.";
    const std::string room = "room-" + std::to_string(i % 20);
    insert->bind(1, std::string_view("k" + std::to_string(i)))
        .bind(2, std::string_view(room))
        .bind(3, std::string_view("Room " + room))
        .bind(4, std::string_view(text))
        .bind(5, start + std::int64_t{i} * 1000)
        .bind(6, start + std::int64_t{i} * 1000 + 2500)
        .bind(7, std::string_view(answer));
    if (auto ran = insert->run(); !ran) {
      std::fprintf(stderr, "%s\n", ran.error().full_text().c_str());
      return false;
    }
    insert->reset();
  }
  return tx->commit().ok();
}

}  // namespace

namespace {

struct Question {
  const char* name;
  HistoryQuery query;
};

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 30;
  char dir_template[] = "/tmp/vrr-bench-history-XXXXXX";
  if (!::mkdtemp(dir_template)) return 1;
  const fs::path dir = dir_template;
  const fs::path path = dir / "journal.db";
  const auto filling = std::chrono::steady_clock::now();
  if (!fill(path, rows)) {
    std::fprintf(stderr, "cannot fill the journal\n");
    fs::remove_all(dir);
    return 1;
  }
  std::printf("%d rows written in %.1f s (%.1f MB with the index)\n", rows,
              ms_since(filling) / 1000,
              static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0));
  Journal journal = Journal::open(path, std::chrono::system_clock::now());

  std::vector<Question> questions(7);
  questions[0].name = "latest 50";
  questions[1].name = "50 before the middle id";
  questions[1].query.before = rows / 2;
  questions[2].name = "one room, latest 50";
  questions[2].query.room_id = "room-7";
  questions[3].name = "rare word (about 10 rows)";
  questions[3].query.text = "zebra";
  questions[4].name = "word in every tenth row, latest 50";
  questions[4].query.text = "frequent";
  questions[5].name = "word in every row, latest 50";
  questions[5].query.text = "please";
  // The index is walked to its end: nothing of the room matches.
  questions[6].name = "word in every row, in an empty room";
  questions[6].query.text = "please";
  questions[6].query.room_id = "room-none";

  double slowest_median = 0;
  for (const auto& q : questions) {
    std::vector<double> times;
    std::size_t found = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto t = std::chrono::steady_clock::now();
      auto items = journal.history(q.query);
      times.push_back(ms_since(t));
      if (!items) {
        std::fprintf(stderr, "%s failed: %s\n", q.name, items.error().full_text().c_str());
        fs::remove_all(dir);
        return 1;
      }
      found = items->size();
    }
    const double median = vrr::bench::median(times);
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf("%-36s %3zu items  median %7.3f ms  slowest %7.3f ms\n", q.name, found, median,
                worst);
    slowest_median = std::max(slowest_median, median);
  }
  vrr::bench::figure("history_rows", rows);
  vrr::bench::figure("history_query_ms", slowest_median);
  fs::remove_all(dir);
  return 0;
}
