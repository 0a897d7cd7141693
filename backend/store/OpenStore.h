#pragma once

#include <memory>
#include <string>

#include "backend/store/Database.h"
#include "backend/store/Store.h"

namespace backend {

// "postgres://…" or "postgresql://…" opens PostgreSQL; anything else is a SQLite file path
// (its folder is created if missing). Throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& location, size_t maxConnections = 16);

// The same choice without the schema: the connections only, for tools and tests that work
// below the area stores.
std::unique_ptr<Database> OpenDatabase(const std::string& location, size_t maxConnections = 16);

bool IsPostgresUrl(const std::string& location);

}  // namespace backend
