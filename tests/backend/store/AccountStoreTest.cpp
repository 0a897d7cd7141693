// The account areas of the store on both engines: new accounts, sessions and their pairs, the
// attempts that limits count, reset tokens, and the one-statement reads of a signed-in player.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "backend/Housekeeping.h"
#include "backend/store/OpenStore.h"
#include "backend/store/PostgresConnection.h"
#include "backend/store/SqliteConnection.h"
#include "backend/store/Store.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

using testing::DatabaseKind;
using testing::TestDatabase;
using Outcome = CreateAccountResult::Outcome;

// A connection that counts the statements sent through it: each is one round trip.
class CountingConnection : public Connection {
 public:
  // Takes ownership of the wrapped connection but only refers to the counter, which must outlive
  // every connection made with it.
  CountingConnection(std::unique_ptr<Connection> inner, std::atomic<int>& count)
      : inner_(std::move(inner)), count_(count) {}
  const Dialect& SqlDialect() const override { return inner_->SqlDialect(); }
  Rows Query(std::string_view sql, std::span<const Value> values) override {
    // Counted before the call is passed on, so a statement that throws is counted as well.
    ++count_;
    return inner_->Query(sql, values);
  }
  int64_t Execute(std::string_view sql, std::span<const Value> values) override {
    ++count_;
    return inner_->Execute(sql, values);
  }
  void RunScript(std::string_view script) override {
    // A script counts as one, however many statements it holds.
    ++count_;
    inner_->RunScript(script);
  }
  bool Broken() const override { return inner_->Broken(); }

 private:
  std::unique_ptr<Connection> inner_;
  // All connections from the fixture's factory share this counter and may run on different
  // threads, hence the atomic.
  std::atomic<int>& count_;
};

class AccountStoreTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  // Builds the Database by hand instead of calling OpenStore, so that each connection the store
  // opens is wrapped in a CountingConnection.
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    std::string location = db_->Location();
    bool sqlite = GetParam() == DatabaseKind::Sqlite;
    // The location and engine flag are copied because the factory can be called after SetUp has
    // returned and its locals are gone. The counter is reached through this, so the fixture has to
    // outlive the store.
    auto factory = [this, location, sqlite]() -> std::unique_ptr<Connection> {
      std::unique_ptr<Connection> inner;
      if (sqlite) {
        inner = std::make_unique<SqliteConnection>(location, 5000);
      } else {
        inner = std::make_unique<PostgresConnection>(location);
      }
      return std::make_unique<CountingConnection>(std::move(inner), statements_);
    };
    store_ = std::make_unique<Store>(
        std::make_unique<Database>(sqlite ? Engine::Sqlite : Engine::Postgres, factory, 4));
  }

  // Gives each account four items, which is where the "4" in the item counts comes from, and
  // opening balances of 1 crown, 2 zumCoin and 3 goldCoin. The hash and referral code are the same
  // for every account, so only the name and address can collide.
  NewAccount Account(const std::string& name, const std::string& email) {
    return {name, email, "$argon2id$h", "REFCODE1", {{0, 6}, {2, 1}, {2, 3}, {4, 0}}, {1, 2, 3}};
  }

  // Creates the account at time 100. A wrong outcome is recorded without stopping the test, and
  // the id is returned either way.
  int64_t Created(const std::string& name, const std::string& email) {
    auto result = store_->Users().CreateAccount(Account(name, email), 100);
    EXPECT_EQ(result.outcome, Outcome::Created) << name;
    return result.id;
  }

  // The statements that `work` sends.
  template <typename Work>
  int StatementsOf(Work&& work) {
    // Takes a difference instead of resetting the counter, so statements sent earlier in the test
    // do not matter. The result is exact only while no other thread uses the store.
    int before = statements_.load();
    work();
    return statements_.load() - before;
  }

  // Declared before store_, and so destroyed after it: the store's connections hold a reference to
  // this counter.
  std::atomic<int> statements_ = 0;
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<Store> store_;
};

TEST_P(AccountStoreTest, NewAccountOwnsItsItemsAndOpeningBalancesAtOnce) {
  int64_t id = Created("Runner", "Runner@Example.org");
  EXPECT_EQ(store_->Users().Items(id), (std::vector<OwnedItem>{{0, 6}, {2, 1}, {2, 3}, {4, 0}}));
  AccountBalances balances = store_->Balances().GetAll(id);
  EXPECT_EQ(balances.crown, 1);
  EXPECT_EQ(balances.zumCoin, 2);
  EXPECT_EQ(balances.goldCoin, 3);
  // The opening is a recorded event like any other change.
  EXPECT_EQ(
      db_->QueryText("SELECT COUNT(*) FROM balance_events WHERE user_id = " + std::to_string(id)),
      "3");
  // The lookup ignores case, while the stored address keeps the spelling it was registered with.
  auto found = store_->Users().FindByEmail("runner@EXAMPLE.org");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id);
  EXPECT_EQ(found->email, "Runner@Example.org");
  EXPECT_FALSE(found->banned);
}

TEST_P(AccountStoreTest, TakenNamesAndAddressesAreNamedAndNothingIsLeftBehind) {
  Created("Runner", "runner@example.org");
  // Both collisions differ from the first account only in case, and in each attempt the other
  // field is free, so the outcome has to name the right one.
  EXPECT_EQ(store_->Users().CreateAccount(Account("RUNNER", "x@example.org"), 1).outcome,
            Outcome::NameTaken);
  EXPECT_EQ(store_->Users().CreateAccount(Account("Other", "RUNNER@example.org"), 1).outcome,
            Outcome::EmailTaken);
  // One user and four items remain, so neither refused attempt left a partial account.
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM user_items"), "4");
  // A blank address is an error that throws, not an outcome such as EmailTaken.
  EXPECT_THROW(store_->Users().CreateAccount(Account("Blank", ""), 1), StoreError);
}

TEST_P(AccountStoreTest, RacingRegistrationsForOneNameCreateOneAccount) {
  constexpr int kThreads = 6;
  // A second store on the same database makes the attempts meet in the database itself, where no
  // lock inside one store could keep them apart.
  auto second = OpenStore(db_->Location());
  std::latch start(kThreads);
  std::atomic<int> created = 0;
  std::atomic<int> nameTaken = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      Store& store = i % 2 == 0 ? *store_ : *second;
      start.arrive_and_wait();
      // Each thread uses its own address, so the name is the only thing that can clash. Of six
      // attempts one creates the account and five must report NameTaken; any other outcome would
      // leave the second count short.
      auto result = store.Users().CreateAccount(
          Account("Same", "same" + std::to_string(i) + "@example.org"), 1);
      if (result.outcome == Outcome::Created) ++created;
      if (result.outcome == Outcome::NameTaken) ++nameTaken;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(nameTaken.load(), kThreads - 1);
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM user_items"), "4");
}

// The session token lives from 100 to 200 and the remember token from 100 to 1000. At 150 both are
// live and the session decides who is signed in. At exactly 200 the session already counts as
// expired, and the lookup falls back to the remember token, which belongs to the other account.
TEST_P(AccountStoreTest, SignedInLookupPrefersTheSessionTokenAndEndsWithExpiry) {
  int64_t a = Created("Alpha", "a@example.org");
  int64_t b = Created("Beta", "b@example.org");
  SessionStore& sessions = store_->Sessions();
  sessions.Create("s-a", a, "session", 100, 200, "fam-a");
  sessions.Create("r-b", b, "remember", 100, 1000, "fam-b");
  auto both = sessions.FindSignedIn({"s-a", "r-b"}, 150);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->user.id, a);
  EXPECT_EQ(both->kind, "session");
  EXPECT_EQ(both->family, "fam-a");
  auto expired = sessions.FindSignedIn({"s-a", "r-b"}, 200);  // the session token has expired
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->user.id, b);
  EXPECT_EQ(expired->kind, "remember");
  // An empty token stands for one the client did not send, and matches nothing.
  EXPECT_FALSE(sessions.FindSignedIn({"", ""}, 150));
  EXPECT_FALSE(sessions.FindSignedIn({"unknown", ""}, 150));
}

TEST_P(AccountStoreTest, ARememberTokenIsClaimedOnceAndRevokingEndsWholePairs) {
  int64_t a = Created("Alpha", "a@example.org");
  SessionStore& sessions = store_->Sessions();
  sessions.Create("r-1", a, "remember", 100, 1000, "fam-1");
  sessions.Create("s-1", a, "session", 100, 1000, "fam-1");
  sessions.Create("r-2", a, "remember", 100, 1000, "fam-2");
  sessions.Create("s-2", a, "session", 100, 1000, "fam-2");
  // The token is live, so only its kind can be the reason for the refusal.
  EXPECT_FALSE(sessions.ClaimRemember("s-1", 150));  // not a remember token
  // A claim returns the family and uses up the token, so the same claim fails the second time. Its
  // partner s-1 is untouched and is still found further down.
  EXPECT_EQ(sessions.ClaimRemember("r-1", 150), "fam-1");
  EXPECT_FALSE(sessions.ClaimRemember("r-1", 150));
  EXPECT_FALSE(sessions.ClaimRemember("r-2", 1000));  // expired

  // Naming one token ends its whole family, and the empty string adds nothing. The count of 2 also
  // shows that the failed claim of r-2 at its expiry left that token in place.
  EXPECT_EQ(sessions.RevokeFamilies({"s-2", ""}), 2);  // s-2 and its partner r-2
  EXPECT_FALSE(sessions.Find("r-2", 150));
  EXPECT_TRUE(sessions.Find("s-1", 150));
  EXPECT_EQ(sessions.RevokeFamilies({"", "nothing"}), 0);
  // Only s-1 is left by now: r-1 was claimed, and the second family was revoked.
  EXPECT_EQ(sessions.RevokeAll(a), 1);
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM sessions"), "0");
}

TEST_P(AccountStoreTest, AttemptsCountWithinTheirWindowPerScopeAndSubject) {
  AttemptStore& attempts = store_->Attempts();
  // The last argument is the time before which old attempts are forgotten. Here it is negative, so
  // all three are kept.
  for (int64_t at : {100, 200, 300}) attempts.Record("scope", "who", at, at - 1000);
  attempts.Record("scope", "other", 300, 0);
  attempts.Record("another", "who", 300, 0);
  // The lower bound is exclusive: after 99 come 100, 200 and 300, after 150 come two, and after
  // 300 none.
  EXPECT_EQ(attempts.Count("scope", "who", 99), 3);
  EXPECT_EQ(attempts.Count("scope", "who", 150), 2);
  EXPECT_EQ(attempts.Count("scope", "who", 300), 0);
  // Recording forgets the scope's attempts older than the window, whoever made them.
  attempts.Record("scope", "late", 400, 250);
  // The cutoff of 250 removed the attempts at 100 and 200 and kept the one at 300. The other scope
  // is untouched, so the table holds four rows: three in "scope", one in "another".
  EXPECT_EQ(attempts.Count("scope", "who", 0), 1);
  EXPECT_EQ(attempts.Count("scope", "other", 0), 1);
  EXPECT_EQ(attempts.Count("another", "who", 0), 1);
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM auth_attempts"), "4");
  attempts.Clear("scope", "who");
  EXPECT_EQ(attempts.Count("scope", "who", 0), 0);
  EXPECT_EQ(attempts.Count("scope", "other", 0), 1);
}

TEST_P(AccountStoreTest, AResetTokenSetsThePasswordOnceAndEndsEverySession) {
  int64_t a = Created("Alpha", "a@example.org");
  int64_t b = Created("Beta", "b@example.org");
  store_->Sessions().Create("s-a", a, "session", 100, 5000, "f");
  store_->Sessions().Create("s-b", b, "session", 100, 5000, "g");
  // Gives the reset a failed sign-in count to clear, which is checked after the token is used.
  store_->Attempts().Record(AttemptStore::kAccountSignIn, std::to_string(a), 100, 0);
  PasswordResetStore& resets = store_->PasswordResets();
  resets.Create("old", a, 100, 1900);
  resets.Create("new", a, 110, 1910);  // only the newest link works
  EXPECT_FALSE(resets.FindLive("old", 120));
  EXPECT_EQ(resets.FindLive("new", 120), a);
  // The token expires at 1910, and that moment is already too late for finding and for using it.
  // The refused use must change nothing, since the same token is used successfully below.
  EXPECT_FALSE(resets.FindLive("new", 1910));
  EXPECT_FALSE(resets.Use("new", "$argon2id$late", 1910));

  // One call sets the new hash, spends the token, ends the sessions of account a and clears its
  // sign-in attempts. The session of account b has to survive.
  EXPECT_EQ(resets.Use("new", "$argon2id$new", 500), a);
  EXPECT_EQ(store_->Users().FindById(a)->passwordHash, "$argon2id$new");
  EXPECT_FALSE(store_->Sessions().Find("s-a", 600));
  EXPECT_TRUE(store_->Sessions().Find("s-b", 600));
  EXPECT_EQ(store_->Attempts().Count(AttemptStore::kAccountSignIn, std::to_string(a), 0), 0);
  EXPECT_FALSE(resets.Use("new", "$argon2id$again", 501));
  EXPECT_EQ(store_->Users().FindById(a)->passwordHash, "$argon2id$new");
}

TEST_P(AccountStoreTest, HousekeepingForgetsOnlyWhatHasExpired) {
  int64_t id = Created("Keeper", "keeper@example.org");
  // The arguments are the remember token with its expiry, then the session token with its expiry.
  // The old pair ends at 200 and 150, the live pair at 9000 and 1000.
  store_->Sessions().CreatePair("r-old", 200, "s-old", 150, id, 100, "old");
  store_->Sessions().CreatePair("r-live", 9000, "s-live", 1000, id, 100, "live");
  // The live link belongs to a second account because a new link replaces the earlier one of the
  // same account, which would remove t-old before housekeeping runs.
  int64_t other = Created("Other", "other@example.org");
  store_->PasswordResets().Create("t-old", id, 100, 300);
  store_->PasswordResets().Create("t-live", other, 400, 2000);
  engine::Log quiet({"test", false, ""});
  ServiceLog log(quiet);
  int64_t now = 500;
  // The clock reads the local variable by reference, so the test moves time on by assigning to
  // now.
  Housekeeping housekeeping(
      *store_, log, [&] { return now; }, 0);

  EXPECT_EQ(housekeeping.RunOnce(), 3);  // the old pair and the old link
  EXPECT_EQ(db_->QueryText("SELECT COUNT(*) FROM sessions"), "2");
  EXPECT_TRUE(store_->Sessions().Find("s-live", now));
  EXPECT_EQ(store_->PasswordResets().FindLive("t-live", now), other);
  EXPECT_EQ(housekeeping.RunOnce(), 0);
  now = 1000;  // the live session's expiry is inclusive, as Find's is
  // Only s-live, which expires at 1000, goes now. Its partner r-live lasts until 9000, so
  // housekeeping removes tokens one by one and not by family.
  EXPECT_EQ(housekeeping.RunOnce(), 1);
  EXPECT_TRUE(store_->Sessions().Find("r-live", now));
}

TEST_P(AccountStoreTest, SignedInReadsAreOneStatementEach) {
  int64_t id = Created("Reader", "reader@example.org");
  // Adds 5 to the opening crown of 1, which gives the 6 expected below.
  store_->Balances().Apply({id, Currency::Crown, 5, "round:1"}, 120);
  store_->Sessions().Create("s", id, "session", 100, 5000, "f");

  std::optional<StatsRecord> stats;
  // The live token is in the first place here and in the second for ProfileOf, and either must do
  // with a single statement.
  EXPECT_EQ(StatementsOf([&] { stats = store_->Profiles().StatsOf({"s", "absent"}, 150); }), 1);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->user.username, "Reader");
  EXPECT_EQ(stats->crown, 6);
  EXPECT_EQ(stats->goldCoin, 3);

  std::optional<ProfileRecord> profile;
  EXPECT_EQ(StatementsOf([&] { profile = store_->Profiles().ProfileOf({"", "s"}, 150); }), 1);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->user.id, id);
  EXPECT_EQ(profile->referralCode, "REFCODE1");
  EXPECT_EQ(profile->zumCoin, 2);
  // Nothing was ever equipped on this account, so these are the values a profile starts with.
  EXPECT_EQ(profile->equipped.skin, "6");
  EXPECT_EQ(profile->equipped.accessory, "-1");
  EXPECT_EQ(profile->equipped.emote, "1,3,5,0");
  EXPECT_EQ(profile->items, (std::vector<OwnedItem>{{0, 6}, {2, 1}, {2, 3}, {4, 0}}));

  std::optional<SignedIn> signedIn;
  EXPECT_EQ(StatementsOf([&] { signedIn = store_->Sessions().FindSignedIn({"s", "x"}, 150); }), 1);
  EXPECT_TRUE(signedIn);

  // At 5000 the session has just expired, so the read finds no player instead of returning one
  // with empty figures.
  EXPECT_FALSE(store_->Profiles().StatsOf({"s", ""}, 5000));
  EXPECT_FALSE(store_->Profiles().ProfileOf({"nope", ""}, 150));
}

// Users().Create adds the account without the items and balances that CreateAccount writes. The
// one-statement reads must still return the player, with no items and zero balances, and not lose
// the row because there is nothing to join.
TEST_P(AccountStoreTest, AProfileWithoutItemsOrBalancesReadsAsEmpty) {
  auto id = store_->Users().Create("Bare", "bare@example.org", "$argon2id$h", 1);
  ASSERT_TRUE(id);
  store_->Sessions().Create("s", *id, "session", 1, 5000, "f");
  auto profile = store_->Profiles().ProfileOf({"s", ""}, 2);
  ASSERT_TRUE(profile);
  EXPECT_TRUE(profile->items.empty());
  EXPECT_EQ(profile->zumCoin, 0);
  auto stats = store_->Profiles().StatsOf({"s", ""}, 2);
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->crown, 0);
}

// SetBanned tells whether an account was matched, so an unknown id gives false. A ban does not end
// the session: the lookup still succeeds with banned set, and callers have to look at that flag.
TEST_P(AccountStoreTest, BansAreKeptAndReadWithTheSession) {
  int64_t id = Created("Cheater", "c@example.org");
  store_->Sessions().Create("s", id, "session", 100, 5000, "f");
  EXPECT_TRUE(store_->Users().SetBanned(id, true));
  EXPECT_FALSE(store_->Users().SetBanned(id + 100, true));
  EXPECT_TRUE(store_->Users().FindByName("cheater")->banned);
  EXPECT_TRUE(store_->Sessions().FindSignedIn({"s", ""}, 150)->user.banned);
  EXPECT_TRUE(store_->Profiles().StatsOf({"s", ""}, 150)->user.banned);
  EXPECT_TRUE(store_->Users().SetBanned(id, false));
  EXPECT_FALSE(store_->Users().FindById(id)->banned);
}

INSTANTIATE_TEST_SUITE_P(Databases, AccountStoreTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
