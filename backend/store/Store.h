#pragma once

#include <memory>

#include "backend/store/AttemptStore.h"
#include "backend/store/BalanceStore.h"
#include "backend/store/Database.h"
#include "backend/store/MapReportStore.h"
#include "backend/store/MatchStore.h"
#include "backend/store/PasswordResetStore.h"
#include "backend/store/PlayTimeStore.h"
#include "backend/store/ProfileStore.h"
#include "backend/store/SessionStore.h"
#include "backend/store/ShopStore.h"
#include "backend/store/StoreError.h"
#include "backend/store/UserStore.h"

namespace backend {

// Everything the service keeps: one database (SQLite or PostgreSQL, see OpenStore) and a
// store per area over it. Every method of every area is safe to call from several request
// threads at once; every write is committed before it returns.
class Store {
 public:
  // Applies the schema migrations. Throws StoreError.
  explicit Store(std::unique_ptr<Database> database);

  // The newest schema migration applied.
  int SchemaVersion();
  PoolFigures Pool() { return database_->Pool(); }

  UserStore& Users() { return users_; }
  SessionStore& Sessions() { return sessions_; }
  MapReportStore& MapReports() { return mapReports_; }
  PlayTimeStore& PlayTime() { return playTime_; }
  BalanceStore& Balances() { return balances_; }
  MatchStore& Matches() { return matches_; }
  ProfileStore& Profiles() { return profiles_; }
  AttemptStore& Attempts() { return attempts_; }
  PasswordResetStore& PasswordResets() { return passwordResets_; }
  ShopStore& Shop() { return shop_; }

 private:
  std::unique_ptr<Database> database_;
  UserStore users_{*database_};
  SessionStore sessions_{*database_};
  MapReportStore mapReports_{*database_};
  PlayTimeStore playTime_{*database_};
  BalanceStore balances_{*database_};
  MatchStore matches_{*database_};
  ProfileStore profiles_{*database_};
  AttemptStore attempts_{*database_};
  PasswordResetStore passwordResets_{*database_};
  ShopStore shop_{*database_};
};

}  // namespace backend
