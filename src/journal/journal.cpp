/*
 * Keeps a SQLite record of each accepted message and follows it by key through its states. A
 * message is normally accepted, started and finished, with retry and wait leading back to an
 * unfinished state; unfinished then reads such rows back so that work can resume. Journal::open
 * checks and migrates the file, and replaces one it cannot use. If that fails too, the Journal has
 * no database: its writes succeed without effect and its reads come back empty, so callers need no
 * special case.
 */
#include "journal/journal.hpp"

#include "journal/schema.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace vrr::journal {

namespace fs = std::filesystem;

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::journal");
}

// Times are stored in whole milliseconds, so whatever is finer is lost when a time is read back.
std::int64_t unix_ms(TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// The position is the numeric value of State, so the order must match the enum. The names are also
// what the rows hold and what the SQL below spells out; after a rename, old rows would no longer
// parse.
constexpr std::array<std::string_view, 7> kStateNames = {"queued",  "running", "answered", "failed",
                                                         "stopped", "refused", "waiting"};

// The file exists owner-only before SQLite first opens it (its -wal and -shm files copy its
// mode), and a file another program left wider is narrowed.
Status prepare_file(const fs::path& path) {
  // A bare file name has no parent path, and then there is no directory to create or narrow.
  if (path.has_parent_path()) {
    if (auto dirs = create_private_dirs(path.parent_path()); !dirs) return dirs;
    ::chmod(path.parent_path().c_str(), 0700);
  }
  // There is no O_TRUNC, so an existing journal keeps its content. The mode given here applies
  // just to a file that this call creates.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("cannot create " + path.string());
  }
  // This narrows a file that already existed, whose mode open leaves as it was.
  const int changed = ::fchmod(fd, 0600);
  ::close(fd);
  if (changed != 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("cannot make " + path.string() + " private");
  }
  return {};
}

// `newer` is set when the file belongs to a newer program (it is then left alone).
Result<Db> open_checked(const fs::path& path, bool& newer) {
  if (auto prepared = prepare_file(path); !prepared) return std::move(prepared).error();
  VRR_TRY(Db db, Db::open(path));
  sqlite3_busy_timeout(db.handle(), 5000);
  // A sound file answers with the single text "ok"; otherwise the first answer describes the
  // damage and goes into the error.
  VRR_TRY(auto check, db.query_text("PRAGMA quick_check"));
  if (check != std::optional<std::string>("ok")) {
    return Error("integrity check failed: " + check.value_or("no answer"), ErrorKind::InvalidData);
  }
  // SQLite answers with the mode now in force, and a refused switch is not an error by itself, so
  // the answer has to be compared.
  VRR_TRY(auto mode, db.query_text("PRAGMA journal_mode=WAL"));
  if (mode != std::optional<std::string>("wal")) {
    return Error("cannot switch to write-ahead logging (" + mode.value_or("none") + ")",
                 ErrorKind::Io);
  }
  // With write-ahead logging, NORMAL skips the sync at each commit. A power cut may cost the
  // latest commits but does not corrupt the file.
  auto sync = db.exec("PRAGMA synchronous=NORMAL");
  if (!sync) return std::move(sync).error();
  VRR_TRY(int version, schema_version(db));
  // This has to be set before migrate runs: when migrate fails, Journal::open uses it to tell a
  // newer file from a damaged one.
  newer = version > kSchemaVersion;
  auto migrated = migrate(db);
  if (!migrated) return std::move(migrated).error();
  return db;
}

// Renames the file (and its write-ahead log) out of the way; false when it could not.
bool move_aside(const fs::path& path, TimePoint now) {
  const std::string suffix =
      ".corrupt-" +
      std::to_string(
          std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
  std::error_code ec;
  // With no file in the way there is nothing to move, which counts as success unless the check
  // itself failed.
  if (!fs::exists(path, ec)) return !ec;
  fs::rename(path, fs::path(path.string() + suffix), ec);
  if (ec) {
    logger()->warn("⚠️ Could not move the journal {} aside: {}", path.string(), ec.message());
    return false;
  }
  std::error_code ignored;
  // SQLite looks for the log under the database's name plus "-wal", so the suffix goes in front of
  // it and the moved pair still belongs together. The log may be absent, hence the ignored error.
  // The -shm file is just an index that SQLite rebuilds.
  fs::rename(fs::path(path.string() + "-wal"), fs::path(path.string() + suffix + "-wal"), ignored);
  fs::remove(fs::path(path.string() + "-shm"), ignored);
  logger()->warn("⚠️ The journal was moved aside to {}{}; a new one is started.", path.string(),
                 suffix);
  return true;
}

// The numbers are positions in the SELECT of Journal::unfinished and must change together with it.
Result<UnfinishedMessage> read_unfinished(const Statement& row) {
  UnfinishedMessage out;
  AcceptedMessage& m = out.message;
  m.key = row.column_text(0);
  m.comment_id = row.column_opt_text(1);
  m.room_id = row.column_text(2);
  m.room_kind = static_cast<std::int32_t>(row.column_int(3));
  m.room_title = row.column_text(4);
  m.author_id = row.column_opt_text(5);
  m.text_author_id = row.column_opt_text(6);
  m.author_name = row.column_opt_text(7);
  m.text = row.column_text(8);
  m.lang = row.column_text(9);
  m.is_command = row.column_int(10) != 0;
  m.shell_like = row.column_int(11) != 0;
  m.attachments_json = row.column_text(12);
  m.engine = row.column_opt_text(13);
  m.model = row.column_opt_text(14);
  m.one_shot_model = row.column_opt_text(15);
  auto state = parse_state(row.column_text(16));
  // A row whose state has no State value is an error, and unfinished passes it on instead of
  // skipping the row.
  if (!state) return Error("unknown state '" + row.column_text(16) + "'", ErrorKind::InvalidData);
  out.state = *state;
  out.attempts = static_cast<int>(row.column_int(17));
  out.accepted_at = TimePoint(std::chrono::milliseconds(row.column_int(18)));
  // The time itself is not needed here; a value in post_started_at is enough to tell that posting
  // had begun.
  out.post_started = row.column_opt_int(19).has_value();
  if (out.state == State::waiting) {
    LimitWait wait;
    // Without a stored retry time the wait falls back to the epoch and is thus already due. A
    // missing limited_at falls back to the time of acceptance, column 18.
    wait.retry_at = TimePoint(std::chrono::milliseconds(row.column_opt_int(20).value_or(0)));
    wait.limited_at =
        TimePoint(std::chrono::milliseconds(row.column_opt_int(21).value_or(row.column_int(18))));
    wait.waits = static_cast<int>(row.column_int(22));
    out.limit = wait;
  }
  return out;
}

// The positions follow kItemColumns in history.cpp. The state stays plain text, so an unknown one
// does not fail the read.
HistoryItem read_history_item(const Statement& row) {
  HistoryItem item;
  item.id = row.column_int(0);
  item.key = row.column_text(1);
  item.room_id = row.column_text(2);
  item.room_title = row.column_text(3);
  item.sender_name = row.column_opt_text(4);
  item.prompt = row.column_text(5);
  item.response = row.column_opt_text(6);
  item.engine = row.column_opt_text(7);
  item.model = row.column_opt_text(8);
  item.state = row.column_text(9);
  item.accepted_at = row.column_int(10);
  item.finished_at = row.column_opt_int(11);
  HistoryUsage usage{row.column_opt_int(12), row.column_opt_int(13), row.column_opt_double(14)};
  // The token figures decide: a row with just a cost gets no usage.
  if (usage.input_tokens || usage.output_tokens) item.usage = usage;
  return item;
}

}  // namespace

std::string_view state_name(State state) {
  // There is no range check, so the value must be one of the enum's own.
  return kStateNames[static_cast<std::size_t>(state)];
}

std::optional<State> parse_state(std::string_view name) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i] == name) return static_cast<State>(i);
  }
  return std::nullopt;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
  // Besides saving work, this keeps text[end] below in range, since max_bytes is smaller than the
  // size from here on.
  if (text.size() <= max_bytes) return text;
  // end is the first byte left out, and if it continues a character, that character's start must
  // go too. For "aé" (3 bytes) cut at 2, byte 2 is a continuation, end drops to 1, byte 1 is a
  // lead byte, and "a" remains.
  std::size_t end = max_bytes;
  // Back off continuation bytes so the cut never splits a character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

Journal Journal::open(const fs::path& path, TimePoint now) {
  bool newer = false;
  auto first = open_checked(path, newer);
  if (first) return Journal(std::move(*first));
  // A file from a newer program is intact and still of use to that program, so it stays in place
  // and this run goes without a journal.
  if (newer) {
    logger()->warn("⚠️ Journal disabled: {}", first.error().full_text());
    return Journal();
  }
  logger()->warn("⚠️ The journal {} cannot be used: {}", path.string(),
                 first.error().full_text());
  if (move_aside(path, now)) {
    // The path is free now, so this creates an empty journal. It is tried once; a second failure
    // points to something other than the old file's content.
    auto second = open_checked(path, newer);
    if (second) return Journal(std::move(*second));
    logger()->warn("⚠️ Journal disabled: a new one cannot be started either: {}",
                   second.error().full_text());
    return Journal();
  }
  logger()->warn("⚠️ Journal disabled: messages are answered but not recorded.");
  return Journal();
}

Result<Journal> Journal::open_read_only(const fs::path& path) {
  std::error_code ec;
  // Checking first gives callers a NotFound they can tell apart from a file that exists but cannot
  // be read.
  if (!fs::exists(path, ec)) {
    return Error("no journal at " + path.string(), ErrorKind::NotFound);
  }
  VRR_TRY(Db db, Db::open_read_only(path));
  sqlite3_busy_timeout(db.handle(), 5000);
  auto version = schema_version(db);
  if (!version) return std::move(version).error().context("cannot read " + path.string());
  // The version must match exactly, because a read-only connection cannot migrate an older file.
  if (*version != kSchemaVersion) {
    return Error("the journal " + path.string() + " has schema " + std::to_string(*version) +
                     ", this program reads " + std::to_string(kSchemaVersion) +
                     " (a bridge of this version brings it up to date)",
                 ErrorKind::InvalidData);
  }
  return Journal(std::move(db));
}

Result<std::vector<HistoryItem>> Journal::history(const HistoryQuery& query) const {
  std::vector<HistoryItem> out;
  if (!db_) return out;
  const SqlQuery q = build_history_sql(query);
  VRR_TRY(Statement stmt, db_->prepare(q.sql));
  for (std::size_t i = 0; i < q.params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] binds to ?1.
    const int index = static_cast<int>(i + 1);
    // The text is bound as a view into q, which stays alive until the rows have been read.
    if (const auto* text = std::get_if<std::string>(&q.params[i])) {
      stmt.bind(index, std::string_view(*text));
    } else {
      stmt.bind(index, std::get<std::int64_t>(q.params[i]));
    }
  }
  for (;;) {
    auto row = stmt.step();
    // An error differs from the end of the rows: it discards what was collected, so a partial page
    // is not mistaken for a full one.
    if (!row) return std::move(row).error().context("cannot read the history");
    if (!*row) break;
    out.push_back(read_history_item(stmt));
  }
  return out;
}

Status Journal::accept(const AcceptedMessage& m, TimePoint at) {
  if (!db_) return {};
  // OR IGNORE skips a row that would break a uniqueness rule of the table and still reports
  // success, leaving the stored row as it is.
  VRR_TRY(Statement insert,
          db_->prepare("INSERT OR IGNORE INTO messages (key, comment_id, room_id, room_kind, "
                       "room_title, author_id, text_author_id, author_name, text, lang, "
                       "is_command, shell_like, attachments, engine, model, one_shot_model, "
                       "state, accepted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                       "?11, ?12, ?13, ?14, ?15, ?16, 'queued', ?17)"));
  // The bind numbers follow the placeholders, not the columns: state is the literal 'queued' and
  // takes none, so accepted_at is ?17.
  insert.bind(1, std::string_view(m.key))
      .bind(2, m.comment_id)
      .bind(3, std::string_view(m.room_id))
      .bind(4, std::int64_t{m.room_kind})
      .bind(5, std::string_view(m.room_title))
      .bind(6, m.author_id)
      .bind(7, m.text_author_id)
      .bind(8, m.author_name)
      .bind(9, std::string_view(m.text))
      .bind(10, std::string_view(m.lang))
      .bind(11, std::int64_t{m.is_command ? 1 : 0})
      .bind(12, std::int64_t{m.shell_like ? 1 : 0})
      .bind(13, std::string_view(m.attachments_json))
      .bind(14, m.engine)
      .bind(15, m.model)
      .bind(16, m.one_shot_model)
      .bind(17, unix_ms(at));
  return std::move(insert).run().context("cannot journal message " + m.key);
}

Status Journal::record_command(const AcceptedMessage& message, std::string_view reply,
                               TimePoint at) {
  if (!db_) return {};
  // Both writes are committed together, so a command does not stay behind as queued and get picked
  // up by unfinished. An early return leaves without the commit.
  VRR_TRY(Transaction tx, Transaction::begin(*db_));
  auto accepted = accept(message, at);
  if (!accepted) return accepted;
  Outcome outcome;
  outcome.state = State::answered;
  outcome.answer = std::string(reply);
  // The same time serves as acceptance and end, so a recorded command has a duration of 0.
  auto finished = finish(message.key, outcome, at);
  if (!finished) return finished;
  return tx.commit();
}

// Expects SQL with the key as ?1 and a time as ?2, where an empty time is bound as NULL. It uses
// db_ unchecked, so callers must test it first. A key that matches no row changes nothing and is
// no error.
Status Journal::update(std::string_view sql, std::string_view key, std::optional<std::int64_t> at) {
  VRR_TRY(Statement stmt, db_->prepare(sql));
  stmt.bind(1, key).bind(2, at);
  return stmt.run();
}

Status Journal::start(std::string_view key, TimePoint at) {
  if (!db_) return {};
  return update("UPDATE messages SET state = 'running', started_at = ?2 WHERE key = ?1", key,
                unix_ms(at));
}

Status Journal::mark_post_started(std::string_view key, TimePoint at) {
  if (!db_) return {};
  // The state stays as it is. The mark is what read_unfinished later reports as post_started.
  return update("UPDATE messages SET post_started_at = ?2 WHERE key = ?1", key, unix_ms(at));
}

// The attempt is counted in SQL from the stored value, and the empty time clears started_at.
// accepted_at is kept, so the message holds its place in the order and its age keeps counting.
Status Journal::retry(std::string_view key) {
  if (!db_) return {};
  return update(
      "UPDATE messages SET state = 'queued', attempts = attempts + 1, started_at = ?2 WHERE key "
      "= ?1",
      key, std::nullopt);
}

Status Journal::wait(std::string_view key, const LimitWait& wait) {
  if (!db_) return {};
  VRR_TRY(Statement stmt,
          db_->prepare("UPDATE messages SET state = 'waiting', retry_at = ?2, limited_at = ?3, "
                       "limit_waits = ?4 WHERE key = ?1"));
  // The number of waits comes from the caller and overwrites the stored one, unlike attempts in
  // retry, which SQL increments.
  stmt.bind(1, key)
      .bind(2, unix_ms(wait.retry_at))
      .bind(3, unix_ms(wait.limited_at))
      .bind(4, std::int64_t{wait.waits});
  return stmt.run();
}

Status Journal::finish(std::string_view key, const Outcome& outcome, TimePoint at) {
  if (!db_) return {};
  VRR_TRY(Statement stmt,
          db_->prepare("UPDATE messages SET state = ?2, finished_at = ?3, answer = ?4, uploads = "
                       "?5, exit_detail = ?6, input_tokens = ?7, output_tokens = ?8, cost = ?9 "
                       "WHERE key = ?1"));
  // Empty uploads and an empty detail are stored as NULL rather than as "[]" or an empty text.
  std::optional<std::string> uploads;
  if (!outcome.uploads.empty()) uploads = nlohmann::json(outcome.uploads).dump();
  std::optional<std::string> detail;
  if (!outcome.exit_detail.empty()) detail = outcome.exit_detail;
  // The answer is stored cut to kMaxAnswerBytes at a character boundary, so the journal may hold
  // less than was sent.
  stmt.bind(1, key)
      .bind(2, state_name(outcome.state))
      .bind(3, unix_ms(at))
      .bind(4, cut_utf8(outcome.answer, kMaxAnswerBytes))
      .bind(5, uploads)
      .bind(6, detail)
      .bind(7, outcome.input_tokens)
      .bind(8, outcome.output_tokens)
      .bind(9, outcome.cost_usd);
  return stmt.run();
}

Result<std::vector<UnfinishedMessage>> Journal::unfinished(TimePoint now,
                                                           std::chrono::hours max_age) const {
  std::vector<UnfinishedMessage> out;
  if (!db_) return out;
  // The age limit applies to queued and running rows; waiting ones are returned however old they
  // are. The id breaks ties between messages accepted in the same millisecond, which keeps the
  // order stable.
  VRR_TRY(Statement stmt,
          db_->prepare("SELECT key, comment_id, room_id, room_kind, room_title, author_id, "
                       "text_author_id, author_name, text, lang, is_command, shell_like, "
                       "attachments, engine, model, one_shot_model, state, attempts, "
                       "accepted_at, post_started_at, retry_at, limited_at, limit_waits FROM "
                       "messages WHERE (state IN ('queued', 'running') AND accepted_at >= ?1) OR "
                       "state = 'waiting' ORDER BY accepted_at, id"));
  // With a max_age of 24 hours and a now of 10:00, a message queued at 09:59 the day before is
  // left out.
  stmt.bind(1, unix_ms(now - max_age));
  for (;;) {
    VRR_TRY(bool row, stmt.step());
    if (!row) break;
    VRR_TRY(UnfinishedMessage m, read_unfinished(stmt));
    out.push_back(std::move(m));
  }
  return out;
}

Result<UsageTotals> Journal::usage_between(TimePoint from, TimePoint to) const {
  UsageTotals totals;
  if (!db_) return totals;
  // The start is included and the end is not, so adjoining periods count an answer once. SUM(cost)
  // has no COALESCE on purpose of meaning: it stays NULL when no row has a cost, which leaves
  // cost_usd empty instead of claiming 0.
  VRR_TRY(Statement stmt,
          db_->prepare("SELECT COUNT(*), COALESCE(SUM(input_tokens), 0), "
                       "COALESCE(SUM(output_tokens), 0), SUM(cost) FROM messages WHERE "
                       "finished_at >= ?1 AND finished_at < ?2 AND (input_tokens IS NOT NULL OR "
                       "output_tokens IS NOT NULL OR cost IS NOT NULL)"));
  stmt.bind(1, unix_ms(from)).bind(2, unix_ms(to));
  auto row = stmt.step();
  if (!row) return std::move(row).error().context("cannot sum the usage");
  if (*row) {
    totals.answers = stmt.column_int(0);
    totals.input_tokens = stmt.column_int(1);
    totals.output_tokens = stmt.column_int(2);
    totals.cost_usd = stmt.column_opt_double(3);
  }
  return totals;
}

Result<std::int64_t> Journal::prune(TimePoint now, std::chrono::hours keep) {
  if (!db_) return std::int64_t{0};
  // Age since acceptance is the sole test, whatever the state, so keep must exceed the time a
  // message may wait.
  VRR_TRY(Statement stmt, db_->prepare("DELETE FROM messages WHERE accepted_at < ?1"));
  stmt.bind(1, unix_ms(now - keep));
  auto ran = stmt.run();
  if (!ran) return std::move(ran).error().context("cannot prune the journal");
  // The count belongs to the connection's latest change, so it must be read before another
  // statement writes.
  return db_->changes();
}

}  // namespace vrr::journal
