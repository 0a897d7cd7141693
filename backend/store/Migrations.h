#pragma once

#include <vector>

#include "backend/store/Connection.h"

namespace backend {

// One step of the schema, written once: `sql` is schema text in the words of Dialect::Schema,
// so it reads the same for both engines. Steps are applied in order, each once, inside one
// transaction that also records it in schema_migrations; a released step is never edited,
// only followed by a new one.
struct Migration {
  int version;
  const char* name;
  const char* sql;
};

const std::vector<Migration>& AllMigrations();
int LatestSchemaVersion();

// Brings the schema up to LatestSchemaVersion(); several programs starting at once on one
// PostgreSQL apply each step once. Throws StoreError, also when the database is newer than
// this program.
void ApplyMigrations(Connection& connection);
// The newest step applied.
int AppliedSchemaVersion(Connection& connection);

}  // namespace backend
