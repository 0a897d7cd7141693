#pragma once

#include <functional>
#include <memory>

#include "backend/store/Connection.h"
#include "backend/store/ConnectionPool.h"
#include "backend/store/Dialect.h"
#include "backend/store/StoreError.h"

namespace backend {

// The connections of one database, shared by the request threads: every area store runs its
// statements through `Run`, which leases a connection for the call and closes it instead of
// reusing it when the link broke on the way.
class Database {
 public:
  using Factory = std::function<std::unique_ptr<Connection>()>;

  Database(Engine engine, Factory factory, size_t maxConnections)
      : dialect_(engine), pool_(std::move(factory), maxConnections) {}

  const Dialect& SqlDialect() const { return dialect_; }
  PoolFigures Pool() { return pool_.Figures(); }

  template <typename Work>
  auto Run(Work&& work) {
    auto lease = pool_.Acquire();
    try {
      return work(*lease);
    } catch (const StoreError&) {
      if (lease->Broken()) lease.Discard();
      throw;
    }
  }

 private:
  Dialect dialect_;
  ConnectionPool<Connection> pool_;
};

}  // namespace backend
