#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "backend/store/Dialect.h"
#include "backend/store/Row.h"
#include "backend/store/Value.h"

namespace backend {

// One open database connection, used by one thread at a time (the Database's pool leases it
// out). Statement texts are constants of the program written with $1, $2 … placeholders; each
// is prepared once per connection and run with its values bound, never pasted into the text.
// Faults throw StoreError (UniqueViolation for a duplicate key).
class Connection {
 public:
  virtual ~Connection() = default;

  virtual const Dialect& SqlDialect() const = 0;

  // The rows of a SELECT, or of an INSERT/UPDATE/DELETE … RETURNING.
  virtual Rows Query(std::string_view sql, std::span<const Value> values) = 0;
  // The number of rows a write changed.
  virtual int64_t Execute(std::string_view sql, std::span<const Value> values) = 0;
  Rows Query(std::string_view sql, std::initializer_list<Value> values = {}) {
    return Query(sql, std::span<const Value>(values.begin(), values.size()));
  }
  int64_t Execute(std::string_view sql, std::initializer_list<Value> values = {}) {
    return Execute(sql, std::span<const Value>(values.begin(), values.size()));
  }

  // A fixed script of one or more statements without values: schema steps, BEGIN/COMMIT.
  virtual void RunScript(std::string_view script) = 0;

  // True when the link to the server is gone: the pool closes such a connection.
  virtual bool Broken() const = 0;
};

}  // namespace backend
