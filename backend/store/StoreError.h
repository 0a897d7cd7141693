#pragma once

#include <stdexcept>

namespace backend {

// A database fault (connection lost, disk full, schema newer than this program). The HTTP
// layer answers it with a 500; it never carries outside input back to the client.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A row that would break a UNIQUE or PRIMARY KEY constraint; stores turn it into an answer
// ("name taken") where the caller expects it.
class UniqueViolation : public StoreError {
 public:
  using StoreError::StoreError;
};

}  // namespace backend
