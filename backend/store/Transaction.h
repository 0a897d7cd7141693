#pragma once

#include "backend/store/Connection.h"

namespace backend {

// A write transaction on one connection, rolled back unless committed: an exception or an
// early return between the two leaves nothing behind.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();
  void Rollback();

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace backend
