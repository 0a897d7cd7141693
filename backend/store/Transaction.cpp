#include "backend/store/Transaction.h"

#include "backend/store/StoreError.h"

namespace backend {

Transaction::Transaction(Connection& connection) : connection_(connection) {
  connection_.RunScript(connection_.SqlDialect().BeginWrite());
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    Rollback();
  } catch (const StoreError&) {
    // The statement that failed has reported the fault; a failed rollback adds nothing, and a
    // broken connection is closed by the pool.
  }
}

void Transaction::Commit() {
  // Still open until COMMIT succeeds: one that fails is rolled back by the destructor, so the
  // connection never goes back to the pool inside a transaction.
  connection_.RunScript("COMMIT");
  open_ = false;
}

void Transaction::Rollback() {
  open_ = false;
  if (!connection_.Broken()) connection_.RunScript("ROLLBACK");
}

}  // namespace backend
