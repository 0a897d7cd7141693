// A client against the real partyrun-backend program, on SQLite and on PostgreSQL, buying and
// equipping items as the game does, with a small item catalogue written as the game's records.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <latch>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/backend/support/BackendProcess.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BackendProcess;
using testing::DatabaseKind;
using testing::TestDatabase;

// Each new account opens with 150 zumCoin through the settings file below, and the profile reports
// that balance as gameCoins. The expected sums in the tests follow from it: one Tiger at 100
// leaves 50, and hats at 10 each run out after fifteen.
constexpr int kStartingCoins = 150;
// Both the number of racing clients and the number of hats in the catalogue, so buyer i can ask
// for hat i. It has to stay above 150 / 10 = 15, or the coins would cover every buyer and the
// overspending test would prove nothing.
constexpr int kBuyers = 64;
constexpr int kHatPrice = 10;

// Checks the envelope shared by all replies and returns the parsed body. Refusals are also
// expected with status 200, so callers tell them apart by the success field. A failed check is
// recorded without stopping the test, and an empty object comes back when there is no usable body,
// so value() with a default still works on it.
json Body(const httplib::Result& result) {
  if (!result) {
    ADD_FAILURE() << "no reply";
    return json::object();
  }
  EXPECT_EQ(result->status, 200) << result->body;
  // With exceptions turned off, malformed text parses to a discarded value. That value is not an
  // object, so the check below fails and prints the raw body instead of the parser throwing.
  json body = json::parse(result->body, nullptr, false);
  EXPECT_TRUE(body.is_object() && body.contains("success") && body.contains("message"))
      << result->body;
  return body.is_object() ? body : json::object();
}

// One item record as the game ships it: the shop-facing property first.
void WriteRecord(const fs::path& dataDir, const std::string& kind, const std::string& name, int id,
                 int price, bool sellInWeb = false) {
  // Records are grouped in one folder per kind, such as "Skin Data", and the file carries the
  // item's name.
  fs::create_directories(dataDir / (kind + " Data"));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement.
  // SetUp can then rename it, or start the program, with the record complete on disk.
  std::ofstream(dataDir / (kind + " Data") / (name + ".json")) << json{
      {"property",
       {{"sellInWeb", sellInWeb},
        {"itemId", id},
        {"itemName", name},
        {"itemPrice", price},
        {"discountProperty", {{"useDiscount", false}, {"percentage", 20}}},
        {"itemIcon", "Icons/" + kind + "/" + name},
        {"itemRarity", "Common"},
        {"itemType", kind},
        {"speedBonus", 0},
        {"jumpBonus", 0}}}}.dump();
}

class ShopProgramTest : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  // The item records and the settings file are written before the program starts, because the
  // program is handed that file at launch. When the database is not available the test is skipped
  // here, and program_ stays null.
  void SetUp() override {
    std::string reason;
    db_ = TestDatabase::Create(GetParam(), reason);
    if (!db_) GTEST_SKIP() << reason;
    fs::path items = fs::path(db_->Folder()) / "items";
    WriteRecord(items, "Skin", "Classic", 6, 0);
    WriteRecord(items, "Skin", "Tiger", 12, 100);
    // The only record marked sellInWeb. It costs 10, well within the opening coins, so a refusal
    // to sell it cannot be put down to its price.
    WriteRecord(items, "Skin", "Gold", 13, 10, true);
    // Named after another file: the game leaves it out, so the backend does not sell it.
    WriteRecord(items, "Skin", "Misnamed", 14, 1);
    fs::rename(items / "Skin Data" / "Misnamed.json", items / "Skin Data" / "Other.json");
    // Hats take the ids 0 to 63, which lets a racing thread use its own index as the item id.
    for (int i = 0; i < kBuyers; ++i) {
      WriteRecord(items, "Accessory", "Hat" + std::to_string(i), i, kHatPrice);
    }
    WriteRecord(items, "Emote", "Wave", 7, 20);
    std::string file = db_->Folder() + "/settings.json";
    std::ofstream(file) << json{
        {"backend", {{"seedSeparator", "::"}}},
        {"server",
         {{"threads", 16},
          {"itemDataDir", "items"},
          {"accounts",
           {{"startingBalances", {{"crown", 0}, {"zumCoin", kStartingCoins}, {"goldCoin", 0}}},
            {"registrationsPerAddress",
             100}}}}}}.dump();
    // A port of 0 means the program did not come up. The fatal assertion then ends SetUp and keeps
    // the test body from running, with the program's output as the message.
    program_ = std::make_unique<BackendProcess>(PARTYRUN_BACKEND_EXE, db_->Location(), file);
    ASSERT_NE(program_->Port(), 0) << program_->Output();
    cookie_ = SignUp("Shopper");
  }

  // Each call makes a separate client, so racing threads do not share one. The read timeout is 30
  // seconds because a request in a race can wait behind many others.
  std::unique_ptr<httplib::Client> Client() {
    auto client = std::make_unique<httplib::Client>(program_->BaseUrl());
    client->set_read_timeout(30, 0);
    return client;
  }

  // Registers and signs in; the Cookie header of the session.
  std::string SignUp(const std::string& name) {
    auto client = Client();
    httplib::Params account{{"username", name},
                            {"email", name + "@example.org"},
                            {"password", "correct horse"},
                            {"pass_confirm", "correct horse"}};
    EXPECT_TRUE(Body(client->Post("/api/user/attemptregister", account)).value("success", false));
    auto login = client->Post("/api/user/attemptlogin",
                              httplib::Params{{"login", name}, {"password", "correct horse"}});
    EXPECT_TRUE(Body(login).value("success", false));
    std::string cookie;
    // Keeps the name=value part of each Set-Cookie header and drops the attributes after the first
    // semicolon: "a=1; Path=/" and "b=2; HttpOnly" become "a=1; b=2". Without a login reply the
    // loop does not run and the result is empty.
    for (size_t i = 0; login && i < login->get_header_value_count("Set-Cookie"); ++i) {
      std::string set = login->get_header_value("Set-Cookie", i);
      cookie += (cookie.empty() ? "" : "; ") + set.substr(0, set.find(';'));
    }
    return cookie;
  }

  // The session cookie is added here, not kept in the client, so requests from different clients
  // all act for the one account signed up in SetUp.
  json Post(httplib::Client& client, const char* path, const httplib::Params& form) {
    return Body(client.Post(path, {{"Cookie", cookie_}}, form));
  }
  json Buy(httplib::Client& client, const std::string& type, const std::string& id) {
    return Post(client, "/api/user/buyitem", {{"item_id", id}, {"item_type", type}});
  }
  json Profile() { return Body(Client()->Get("/api/user/getprofile", {{"Cookie", cookie_}})); }

  // Runs `request(client, i)` from `kBuyers` clients at once; how many answered success.
  int Race(const std::function<json(httplib::Client&, int)>& request) {
    // Holds each thread until all of them have built their client, so the requests overlap instead
    // of going out one by one as the threads start.
    std::latch start(kBuyers);
    // Each thread writes its own element, which needs no lock with int. A vector<bool> would pack
    // neighbouring flags into shared storage and make these writes a data race.
    std::vector<int> succeeded(kBuyers, 0);
    std::vector<std::thread> running;
    for (int i = 0; i < kBuyers; ++i) {
      // The index is captured by value because the loop goes on changing i while the threads run.
      // The rest is captured by reference, which holds because every thread is joined before the
      // function returns.
      running.emplace_back([&, i] {
        auto client = Client();
        start.arrive_and_wait();
        succeeded[i] = request(*client, i).value("success", false) ? 1 : 0;
      });
    }
    for (auto& thread : running) thread.join();
    return std::count(succeeded.begin(), succeeded.end(), 1);
  }

  // Members are destroyed in reverse order, so program_ goes before the database it was started
  // on.
  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<BackendProcess> program_;
  std::string cookie_;
};

// The profile carries the balance as text. A missing field reads as -1, which no test expects, so
// it cannot pass for an empty purse.
int Coins(const json& profile) {
  return std::stoi(profile["data"].value("gameCoins", std::string("-1")));
}

// Counts matching entries instead of only looking for one, so an item granted twice shows up as 2.
// Names have the form type_id, as in "Skin_12".
int Owned(const json& profile, const std::string& name) {
  const json& items = profile["items"];
  return static_cast<int>(std::count(items.begin(), items.end(), json(name)));
}

// All the clients ask for the same Tiger. Exactly one may succeed, and the balance and the item
// list must both agree with that: 150 - 100 = 50 coins and a single Skin_12.
TEST_P(ShopProgramTest, ConcurrentBuyersOfOneItemBuyItOnceAndPayOnce) {
  int bought = Race([&](httplib::Client& client, int) { return Buy(client, "Skin", "12"); });
  EXPECT_EQ(bought, 1);
  json profile = Profile();
  EXPECT_EQ(Coins(profile), kStartingCoins - 100);
  EXPECT_EQ(Owned(profile, "Skin_12"), 1);
}

// Every buyer wants a different hat, so ownership never refuses anyone and only the balance limits
// the sales: 150 / 10 = 15 succeed out of 64. Coins and hats are both compared with the number of
// successes, so a charge without its item, or an item without its charge, would be noticed.
TEST_P(ShopProgramTest, ConcurrentBuysOfDifferentItemsNeverOverspend) {
  int bought = Race(
      [&](httplib::Client& client, int i) { return Buy(client, "Accessory", std::to_string(i)); });
  EXPECT_EQ(bought, kStartingCoins / kHatPrice);
  json profile = Profile();
  EXPECT_EQ(Coins(profile), kStartingCoins - bought * kHatPrice);
  int hats = 0;
  for (int i = 0; i < kBuyers; ++i) hats += Owned(profile, "Accessory_" + std::to_string(i));
  EXPECT_EQ(hats, bought);
}

TEST_P(ShopProgramTest, RefusesWhatCannotBeBoughtWithNothingChanged) {
  auto client = Client();
  ASSERT_TRUE(Buy(*client, "Emote", "7").value("success", false));
  json before = Profile();
  struct Case {
    std::string type, id, message;
  };
  // "Hat" is an item's name prefix and not a type. "1x" must not be read as the number 1. Wave is
  // refused because it was bought just above, and Classic although it was never bought.
  const Case cases[] = {
      {"Skin", "99", "Unknown item"},
      {"Skin", "14", "Unknown item"},  // a record the game leaves out
      {"Hat", "1", "Unknown item"},
      {"Skin", "1x", "Unknown item"},
      {"Skin", "13", "This item is not sold in the game"},
      {"Emote", "7", "You already own this item"},
      {"Skin", "6", "You already own this item"},  // a default item
  };
  for (const Case& c : cases) {
    // The default for success below is true, so a reply that lacks the field fails the check
    // instead of looking like a refusal.
    json reply = Buy(*client, c.type, c.id);
    EXPECT_FALSE(reply.value("success", true)) << c.type << " " << c.id;
    EXPECT_EQ(reply.value("message", ""), c.message) << c.type << " " << c.id;
  }
  // Comparing the whole profile catches a refusal that changed coins, items or equipment.
  EXPECT_EQ(Profile(), before);
  // 130 left: the tiger and three hats spend it all, and a fourth hat is refused.
  ASSERT_TRUE(Buy(*client, "Skin", "12").value("success", false));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Buy(*client, "Accessory", std::to_string(i))["success"]);
  json broke = Profile();
  EXPECT_EQ(Coins(broke), 0);
  json refused = Buy(*client, "Accessory", "9");
  EXPECT_FALSE(refused.value("success", true));
  EXPECT_EQ(refused.value("message", ""), "Not enough coins");
  EXPECT_EQ(Profile(), broke);
  // A form without item_type gets an ordinary refusal, with status 200 and a message, as Body
  // requires.
  EXPECT_FALSE(Post(*client, "/api/user/buyitem", {{"item_id", "12"}}).value("success", true));
  // This client sends no cookie, so the purchase has no account to charge.
  httplib::Client stranger(program_->BaseUrl());
  EXPECT_EQ(Body(stranger.Post("/api/user/buyitem",
                               httplib::Params{{"item_id", "12"}, {"item_type", "Skin"}}))
                .value("message", ""),
            "Not signed in");
}

// Only Tiger and Wave are bought. The other accepted ids, such as emotes 3, 5 and 0, have no
// record in this catalogue and pass as defaults.
TEST_P(ShopProgramTest, SetsOwnedOrDefaultItemsAndRefusesTheRest) {
  auto client = Client();
  ASSERT_TRUE(Buy(*client, "Skin", "12").value("success", false));
  ASSERT_TRUE(Buy(*client, "Emote", "7").value("success", false));
  struct Case {
    httplib::Params form;
    bool accepted;
  };
  const Case cases[] = {
      {{{"activeSkin", "12"}}, true},
      {{{"activeAccessory", "-1"}}, true},
      {{{"activeEmote", "7,3,5,0"}}, true},
      {{{"activeAnimation", "0"}}, true},
      {{{"activeEffect", "0"}}, true},
      {{{"activeSkin", "13"}}, false},                        // not owned
      {{{"activeAccessory", "2"}}, false},                    // not owned
      {{{"activeEmote", "7,3,5,9"}}, false},                  // the last slot not owned
      {{{"activeEmote", "7,3,5"}}, false},                    // three slots
      {{{"activeEmote", "7, 3,5,0"}}, false},                 // a blank
      {{{"activeSkin", "6.0"}}, false},                       // not an integer
      {{{"activeSkin", "6"}, {"activeEffect", "0"}}, false},  // two fields
      {{}, false},
      {{{"activeHat", "1"}}, false},
  };
  // The state left by the accepted cases. They come first in the table, so a refused case that was
  // stored after all would overwrite one of these values and show in the final profile.
  json expected = {{"activeSkin", "12"},
                   {"activeAccessory", "-1"},
                   {"activeEmote", "7,3,5,0"},
                   {"activeAnimation", "0"},
                   {"activeEffect", "0"}};
  for (const Case& c : cases) {
    json reply = Post(*client, "/api/user/setprofile", c.form);
    std::string what =
        c.form.empty() ? "(none)" : c.form.begin()->first + "=" + c.form.begin()->second;
    // The default is the opposite of what is expected, so a reply without success fails for
    // accepted and refused cases alike.
    EXPECT_EQ(reply.value("success", !c.accepted), c.accepted) << what << " " << reply.dump();
  }
  json data = Profile()["data"];
  for (const auto& [field, value] : expected.items()) EXPECT_EQ(data[field], value) << field;
}

INSTANTIATE_TEST_SUITE_P(Databases, ShopProgramTest,
                         ::testing::Values(DatabaseKind::Sqlite, DatabaseKind::Postgres),
                         [](const auto& info) { return testing::KindName(info.param); });

}  // namespace
}  // namespace backend
