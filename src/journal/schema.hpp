#pragma once
// The journal's tables and the steps that bring an older file up to the current version.

#include "journal/sqlite.hpp"
#include "util/error.hpp"

namespace vrr::journal {

inline constexpr int kSchemaVersion = 3;

// The version the file records; 0 for a file without one (new or from before versions).
Result<int> schema_version(Db& db);

// Applies the missing steps up to `target` (tests make older files with a lower one) in one
// transaction. A file from a newer program is refused with ErrorKind::InvalidData (and left as
// it is): its rows are not this program's to rewrite.
Status migrate(Db& db, int target = kSchemaVersion);

}  // namespace vrr::journal
