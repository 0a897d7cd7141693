#pragma once

#include <vector>

namespace backend {

// One step of the schema, in both dialects. Steps are applied in order, each once, inside a
// transaction that also records it in schema_migrations; a released step is never edited,
// only followed by a new one.
struct Migration {
  int version;
  const char* name;
  const char* sqlite;
  const char* postgres;
};

const std::vector<Migration>& AllMigrations();
int LatestSchemaVersion();

}  // namespace backend
