/*
 * Exercises the table that maps operation names to member functions, without any network. Handlers
 * with different signatures are registered on a component, then invoked by name with a list of
 * values; the table answers with a result code and, for bad arguments, a problem text. A table of
 * cases covers names, counts and types, and a separate test covers a handler whose component has
 * been destroyed.
 */
#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "net/view/RpcTable.h"
#include "tests/support/PeerHarness.h"

namespace {

using net::Value;
using net::ValueList;

// The handlers cover the signature shapes under test: plain values, a trailing RPCInfo, an array
// and no parameters. Each leaves a trace in a field, so a test can tell whether it ran.
class Target : public engine::Component {
 public:
  void Hit(int32_t damage, std::string by) {
    total += damage;
    last = by;
  }
  void Move(engine::Vec3 to, const net::RPCInfo& info) {
    where = to;
    sender = info.sender;
  }
  void Names(std::vector<std::string> names) { count = static_cast<int>(names.size()); }
  void Ping() { ++pings; }
  int pings = 0;
  int total = 0;
  std::string last;
  engine::Vec3 where{0.0f};
  int32_t sender = 0;
  int count = 0;
};

struct Case {
  std::string name;
  std::string operation;
  ValueList args;
  net::RpcTable::Result expected;
  std::string problem;
  // gtest finds this function by argument lookup and prints the case name instead of a dump of the
  // whole struct.
  friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class RpcTableCases : public ::testing::TestWithParam<Case> {};

TEST_P(RpcTableCases, ChecksNamesCountsAndTypes) {
  testing_support::TempDir dir;
  engine::App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto& target = app.CreateObject("t").AddComponent<Target>();
  net::RpcTable table;
  table.Register("Hit", target, &Target::Hit);
  table.Register("Move", target, &Target::Move);
  table.Register("Names", target, &Target::Names);
  table.Register("Ping", target, &Target::Ping);
  // Starts empty and is expected to stay so for an unknown operation as well as for success; only
  // bad arguments produce a text.
  std::string problem;
  auto result = table.Invoke(GetParam().operation, GetParam().args, {7, 0}, problem);
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_EQ(problem, GetParam().problem);
  // A rejected call must not run its handler even partly. With "Hit" given 1 and an empty value,
  // the first argument is fine, yet total has to remain 0.
  if (result != net::RpcTable::Result::Ok) {
    EXPECT_EQ(target.total, 0);  // nothing ran
    EXPECT_EQ(target.sender, 0);
  }
}

// Argument positions in the texts count from 1, and an RPCInfo parameter is left out of the count:
// "Move" expects 1 although it has two parameters. Case names become part of the test names, so
// they must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RpcTableCases,
    ::testing::Values(
        Case{"ok", "Hit", {Value(int32_t{3}), Value("bull")}, net::RpcTable::Result::Ok, ""},
        Case{"okWithInfo", "Move", {Value(net::Vec3{1, 2, 3})}, net::RpcTable::Result::Ok, ""},
        Case{"okArray",
             "Names",
             {Value(std::vector<std::string>{"a", "b"})},
             net::RpcTable::Result::Ok,
             ""},
        Case{"noArguments", "Ping", {}, net::RpcTable::Result::Ok, ""},
        Case{"noArgumentsGivenOne",
             "Ping",
             {Value(true)},
             net::RpcTable::Result::BadArguments,
             "expects 0 argument(s), got 1"},
        Case{"unknown", "Fly", {}, net::RpcTable::Result::Unknown, ""},
        Case{"tooFew",
             "Hit",
             {Value(int32_t{3})},
             net::RpcTable::Result::BadArguments,
             "expects 2 argument(s), got 1"},
        Case{"tooMany",
             "Move",
             {Value(net::Vec3{}), Value(true)},
             net::RpcTable::Result::BadArguments,
             "expects 1 argument(s), got 2"},
        Case{"wrongType",
             "Hit",
             {Value("three"), Value("bull")},
             net::RpcTable::Result::BadArguments,
             "argument 1 should be int32, got string"},
        Case{"noneValue",
             "Hit",
             {Value(int32_t{1}), Value()},
             net::RpcTable::Result::BadArguments,
             "argument 2 should be string, got none"}),
    [](const auto& info) { return info.param.name; });

TEST(RpcTable, AHandlerOfADestroyedComponentIsGone) {
  testing_support::TempDir dir;
  engine::App app(testing_support::TestAppOptions(dir));
  engine::AppScope scope(app);
  auto& object = app.CreateObject("t");
  auto& target = object.AddComponent<Target>();
  net::RpcTable table;
  table.Register("Hit", target, &Target::Hit);
  app.Destroy(object);
  // Destruction is given a tick to complete; after that the references to the object and its
  // component must not be used.
  app.Tick();
  std::string problem;
  // Name and arguments are valid, so only the missing component can decide the outcome. The entry
  // itself is still known, which is why the result is Gone and not Unknown.
  EXPECT_EQ(table.Invoke("Hit", {Value(int32_t{1}), Value("x")}, {}, problem),
            net::RpcTable::Result::Gone);
}

}  // namespace
