#include "journal/sqlite.hpp"

#include <sqlite3.h>

#include <utility>

namespace vrr::journal {

Result<Db> Db::open(const std::filesystem::path& path) {
  return open_flags(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

Result<Db> Db::open_read_only(const std::filesystem::path& path) {
  return open_flags(path, SQLITE_OPEN_READONLY);
}

Result<Db> Db::open_flags(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // A handle comes back even on failure, carrying the message; it must be closed either way.
  Db db(raw);
  if (rc != SQLITE_OK) {
    if (!raw) return Error("cannot open " + path.string() + ": out of memory", ErrorKind::Io);
    return db.error("cannot open " + path.string());
  }
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

Db::Db(Db&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Db::~Db() {
  if (db_) sqlite3_close_v2(db_);
}

Error Db::error(std::string what) const {
  return Error(std::move(what), ErrorKind::Io)
      .caused_by(Error(db_ ? sqlite3_errmsg(db_) : "no database", ErrorKind::Io));
}

Status Db::exec(std::string_view sql) {
  std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  std::string why = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return Error("SQL failed", ErrorKind::Io).caused_by(Error(why, ErrorKind::Io));
}

Result<Statement> Db::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return error("cannot prepare a statement");
  }
  return Statement(db_, stmt);
}

Result<std::optional<std::string>> Db::query_text(std::string_view sql) {
  VRR_TRY(Statement stmt, prepare(sql));
  VRR_TRY(bool row, stmt.step());
  if (!row) return std::optional<std::string>{};
  return stmt.column_opt_text(0);
}

std::int64_t Db::changes() const {
  return sqlite3_changes64(db_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
    bind_error_ = std::move(other.bind_error_);
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

namespace {
void note(std::optional<std::string>& first, int rc) {
  if (rc != SQLITE_OK && !first) first = sqlite3_errstr(rc);
}
}  // namespace

Statement& Statement::bind(int index, std::int64_t value) {
  note(bind_error_, sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  note(bind_error_, sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                                        SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  if (!value) {
    note(bind_error_, sqlite3_bind_null(stmt_, index));
    return *this;
  }
  return bind(index, std::string_view(*value));
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  if (!value) {
    note(bind_error_, sqlite3_bind_null(stmt_, index));
    return *this;
  }
  return bind(index, *value);
}

Statement& Statement::bind(int index, const std::optional<double>& value) {
  note(bind_error_,
       value ? sqlite3_bind_double(stmt_, index, *value) : sqlite3_bind_null(stmt_, index));
  return *this;
}

Result<bool> Statement::step() {
  if (bind_error_)
    return Error("cannot bind a value", ErrorKind::Io).caused_by(Error(*bind_error_));
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return Error("SQL statement failed", ErrorKind::Io)
      .caused_by(Error(sqlite3_errmsg(db_), ErrorKind::Io));
}

Status Statement::run() {
  for (;;) {
    VRR_TRY(bool row, step());
    if (!row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  bind_error_.reset();
}

std::int64_t Statement::column_int(int index) const {
  return sqlite3_column_int64(stmt_, index);
}

std::optional<std::int64_t> Statement::column_opt_int(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  return column_int(index);
}

std::optional<double> Statement::column_opt_double(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(stmt_, index);
}

std::string Statement::column_text(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  if (!text) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<std::string> Statement::column_opt_text(int index) const {
  if (sqlite3_column_type(stmt_, index) == SQLITE_NULL) return std::nullopt;
  return column_text(index);
}

Result<Transaction> Transaction::begin(Db& db) {
  auto begun = db.exec("BEGIN IMMEDIATE");
  if (!begun) return std::move(begun).error();
  return Transaction(&db);
}

Transaction::~Transaction() {
  if (db_) (void)db_->exec("ROLLBACK");
}

Status Transaction::commit() {
  Db* db = std::exchange(db_, nullptr);
  if (!db) return Error("transaction already ended");
  return db->exec("COMMIT");
}

}  // namespace vrr::journal
