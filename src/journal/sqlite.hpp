#pragma once
// A thin owner of an SQLite connection and its prepared statements. Every value reaches SQL
// through a bound parameter; failures come back as errors carrying SQLite's own message.

#include "util/error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace vrr::journal {

class Statement;

class Db {
 public:
  // Opens (creating) the database file read-write.
  static Result<Db> open(const std::filesystem::path& path);
  // Opens an existing file for reading only; another process may be writing it.
  static Result<Db> open_read_only(const std::filesystem::path& path);

  Db(Db&& other) noexcept;
  Db& operator=(Db&& other) noexcept;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db();

  // Runs statements that take no parameters (schema, pragmas).
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);
  // The first column of the first row of a parameterless query, as text.
  Result<std::optional<std::string>> query_text(std::string_view sql);
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Db(sqlite3* db) : db_(db) {}
  static Result<Db> open_flags(const std::filesystem::path& path, int flags);
  Error error(std::string what) const;
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1. An empty optional binds NULL.
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const std::optional<std::string>& value);
  Statement& bind(int index, const std::optional<std::int64_t>& value);
  Statement& bind(int index, const std::optional<double>& value);

  // Steps once: true while a row is there, false when done.
  Result<bool> step();
  // Steps to the end, for statements that return no rows.
  Status run();
  // Ready to run again with new values (the old ones stay bound until replaced).
  void reset();

  std::int64_t column_int(int index) const;
  std::optional<std::int64_t> column_opt_int(int index) const;
  std::optional<double> column_opt_double(int index) const;
  std::string column_text(int index) const;
  std::optional<std::string> column_opt_text(int index) const;

 private:
  friend class Db;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  // The first bind failure, reported by the next step.
  std::optional<std::string> bind_error_;
};

// BEGIN IMMEDIATE on construction; rolled back on destruction unless committed.
class Transaction {
 public:
  static Result<Transaction> begin(Db& db);
  Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  Status commit();

 private:
  explicit Transaction(Db* db) : db_(db) {}
  Db* db_ = nullptr;
};

}  // namespace vrr::journal
