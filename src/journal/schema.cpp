/*
 * Holds the SQL steps that build the message table and its search index, and brings a database
 * from its recorded version up to a target. The version is read, the missing steps run in order
 * and the new number is stored within one transaction. Its commit comes last, so a step that fails
 * returns before anything is made permanent.
 */
#include "journal/schema.hpp"

#include <string>

namespace vrr::journal {

namespace {

// Step n brings version n-1 to n. Steps are never edited once released; a change is a new step.
constexpr const char* kSteps[] = {
    // 1: one row per message accepted for an answer (or a command with its reply).
    R"sql(
CREATE TABLE messages (
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  comment_id TEXT,
  room_id TEXT NOT NULL,
  room_kind INTEGER NOT NULL,
  room_title TEXT NOT NULL DEFAULT '',
  author_id TEXT,
  text_author_id TEXT,
  author_name TEXT,
  text TEXT NOT NULL,
  lang TEXT NOT NULL DEFAULT 'en',
  is_command INTEGER NOT NULL DEFAULT 0,
  shell_like INTEGER NOT NULL DEFAULT 0,
  attachments TEXT NOT NULL DEFAULT '[]',
  engine TEXT,
  model TEXT,
  one_shot_model TEXT,
  state TEXT NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 1,
  accepted_at INTEGER NOT NULL,
  started_at INTEGER,
  post_started_at INTEGER,
  finished_at INTEGER,
  answer TEXT,
  uploads TEXT,
  exit_detail TEXT,
  input_tokens INTEGER,
  output_tokens INTEGER,
  cost REAL
);
CREATE INDEX messages_by_state ON messages(state, accepted_at, id);
CREATE INDEX messages_by_age ON messages(accepted_at);
)sql",
    // 2: a message the engine's usage limit holds back: when it is tried next, when the limit
    // first stopped it, and how often it waited.
    R"sql(
ALTER TABLE messages ADD COLUMN retry_at INTEGER;
ALTER TABLE messages ADD COLUMN limited_at INTEGER;
ALTER TABLE messages ADD COLUMN limit_waits INTEGER NOT NULL DEFAULT 0;
)sql",
    // 3: full-text search over prompts and answers, kept in step by triggers; rows already
    // there are indexed once.
    R"sql(
CREATE VIRTUAL TABLE messages_fts USING fts5(
  text, answer, content='messages', content_rowid='id', tokenize='unicode61 remove_diacritics 2'
);
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
  INSERT INTO messages_fts (rowid, text, answer) VALUES (new.id, new.text, new.answer);
END;
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts (messages_fts, rowid, text, answer)
    VALUES ('delete', old.id, old.text, old.answer);
END;
CREATE TRIGGER messages_fts_update AFTER UPDATE OF text, answer ON messages BEGIN
  INSERT INTO messages_fts (messages_fts, rowid, text, answer)
    VALUES ('delete', old.id, old.text, old.answer);
  INSERT INTO messages_fts (rowid, text, answer) VALUES (new.id, new.text, new.answer);
END;
INSERT INTO messages_fts (messages_fts) VALUES ('rebuild');
CREATE INDEX messages_by_room ON messages(room_id, id);
)sql",
};

// Adding a step without raising kSchemaVersion, or the reverse, fails to compile. It also means a
// `target` up to kSchemaVersion stays within the array when migrate indexes it.
static_assert(std::size(kSteps) == kSchemaVersion);

}  // namespace

// Gives 0 for a database without the version table, so that migrate starts at step 1. The table is
// looked up in sqlite_master first because selecting from a missing table is an error in SQLite.
Result<int> schema_version(Db& db) {
  VRR_TRY(auto table,
          db.query_text("SELECT name FROM sqlite_master WHERE type = 'table' AND name = "
                        "'schema_version'"));
  if (!table) return 0;
  VRR_TRY(auto version, db.query_text("SELECT MAX(version) FROM schema_version"));
  // MAX over an empty table yields a single NULL, which counts as version 0 like a missing table.
  if (!version) return 0;
  try {
    return std::stoi(*version);
  } catch (const std::exception&) {
    return Error("unreadable schema version '" + *version + "'", ErrorKind::InvalidData);
  }
}

Status migrate(Db& db, int target) {
  VRR_TRY(auto tx, Transaction::begin(db));
  // Read inside the transaction, so the version belongs to the same unit of work as the steps
  // chosen from it.
  VRR_TRY(int version, schema_version(db));
  // Compared with kSchemaVersion, not `target`: a file at 3 with a target of 2 passes here and is
  // left unchanged by the next check, as there are no steps downwards.
  if (version > kSchemaVersion) {
    return Error("the journal was written by a newer version (schema " + std::to_string(version) +
                     ", this program knows " + std::to_string(kSchemaVersion) + ")",
                 ErrorKind::InvalidData);
  }
  if (version >= target) return {};
  auto created = db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  if (!created) return std::move(created).error().context("cannot record the schema version");
  // The array starts at 0 and the steps at 1: from version 1 to target 3 this runs kSteps[1], then
  // kSteps[2]. SQLite's CREATE and ALTER statements take part in the transaction like ordinary
  // writes.
  for (int step = version + 1; step <= target; ++step) {
    auto applied = db.exec(kSteps[step - 1]);
    if (!applied) {
      return std::move(applied).error().context("migration to schema " + std::to_string(step) +
                                                " failed");
    }
  }
  // The old number goes before the new one is inserted, so the table holds one row however many
  // migrations a file has been through.
  auto clear = db.exec("DELETE FROM schema_version");
  if (!clear) return std::move(clear).error();
  VRR_TRY(Statement record, db.prepare("INSERT INTO schema_version (version) VALUES (?1)"));
  record.bind(1, std::int64_t{target});
  auto recorded = record.run();
  if (!recorded) return std::move(recorded).error();
  return tx.commit();
}

}  // namespace vrr::journal
