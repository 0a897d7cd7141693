/*
 * Applies the migrations as a Store is constructed, before a caller can reach its areas, and
 * reports the version.
 */
#include "backend/store/Store.h"

#include "backend/store/Migrations.h"

namespace backend {

Store::Store(std::unique_ptr<Database> database) : database_(std::move(database)) {
  database_->Run([](Connection& c) { ApplyMigrations(c); });
}

int Store::SchemaVersion() {
  return database_->Run([](Connection& c) { return AppliedSchemaVersion(c); });
}

}  // namespace backend
