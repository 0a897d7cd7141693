// Room codes, their refusal texts and the names drawn from the random-name service.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/Random.h"
#include "game/lobby/RandomName.h"
#include "game/lobby/RoomCode.h"

namespace {

using game::RandomName;
using game::RoomCode;

TEST(RoomCode, FiveDigitsFromZeroToEightLeadingZerosIncluded) {
  // A fixed seed draws the same codes on each run, so the two "saw" checks below can't fail by
  // chance on one run and pass on the next.
  engine::Random random(3);
  bool sawLeadingZero = false;
  bool sawEight = false;
  for (int i = 0; i < 5000; ++i) {
    std::string code = RoomCode::Generate(random);
    // An assertion that ends the test, because code[0] is read below and needs a code that isn't
    // empty.
    ASSERT_EQ(code.size(), 5u) << code;
    for (char c : code) ASSERT_TRUE(c >= '0' && c <= '8') << code;
    sawLeadingZero = sawLeadingZero || code[0] == '0';
    sawEight = sawEight || code.find('8') != std::string::npos;
  }
  EXPECT_TRUE(sawLeadingZero);
  EXPECT_TRUE(sawEight);
}

// One digit anywhere makes a name an ordinary room, so "Cup 2" is no tournament, while the empty
// name, having no digit, is one.
TEST(RoomCode, ANameWithoutADigitIsATournamentRoom) {
  const std::pair<const char*, bool> cases[] = {
      {"WINTER CUP", true}, {"", true}, {"01234", false}, {"Cup 2", false}, {"x9", false}};
  for (const auto& [name, tournament] : cases) {
    EXPECT_EQ(RoomCode::IsTournament(name), tournament) << name;
  }
}

TEST(RoomCode, EveryRefusalTellsThePlayerWhatHappened) {
  EXPECT_EQ(RoomCode::RefusalText(net::JoinError::NotFound),
            "No room has that code. Check the code and try again.");
  EXPECT_EQ(RoomCode::RefusalText(net::JoinError::Full), "That room is full.");
  EXPECT_EQ(RoomCode::RefusalText(net::JoinError::Closed),
            "That room is closed: its match has started.");
  // Walks the enum by number up to Count, so an error added before Count is covered without
  // touching this test. It relies on the values running from 0 without gaps.
  for (int i = 0; i < static_cast<int>(net::JoinError::Count); ++i) {
    EXPECT_FALSE(RoomCode::RefusalText(static_cast<net::JoinError>(i)).empty()) << i;
  }
}

// A missing last name still gives a result, "Ada " with its trailing space, whereas a missing
// first name, a name of the wrong type or a body that isn't JSON gives nothing rather than an
// exception.
TEST(RandomName, TheFirstResultsNameOrNothing) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"results":[{"name":{"first":"Ada","last":"Byron"}},{"name":{"first":"X"}}]})",
       "Ada Byron"},
      {R"({"results":[{"name":{"first":"Ada"}}]})", "Ada "},
      {R"({"results":[]})", std::nullopt},
      {R"({"results":[{"name":{}}]})", std::nullopt},
      {R"({"results":[{"name":"Ada"}]})", std::nullopt},
      {R"({"info":{}})", std::nullopt},
      {"not json", std::nullopt},
      {R"([1,2])", std::nullopt}};
  for (const auto& [body, name] : cases) EXPECT_EQ(RandomName::FromReply(body), name) << body;
}

TEST(RandomName, TagsAreStrippedTheLengthCappedAndASuffixAdded) {
  struct Case {
    const char* drawn;
    std::optional<std::string> stem;  // the name before "#" and four digits
  };
  // The stem is capped at 16 bytes, not characters: "Zoë Ørsted-Ån" is 13 characters, but ë, Ø and
  // Å take two bytes each in UTF-8, which makes 16. Tabs and line ends are dropped without leaving
  // a space, and a name with nothing left after stripping gives no name at all.
  const Case cases[] = {{"Ada Byron", "Ada Byron"},
                        {"<color=red>Ada</color> <b>Byron</b>", "Ada Byron"},
                        {"  Ada  ", "Ada"},
                        {"Maximilian Alexander", "Maximilian Alexa"},
                        {"<size=200></size>", std::nullopt},
                        {"   ", std::nullopt},
                        {"Zoë Ørsted-Ångström", "Zoë Ørsted-Ån"},
                        {"Ada\tByron\n", "AdaByron"}};
  engine::Random random(5);
  for (const auto& c : cases) {
    std::optional<std::string> name = RandomName::Clean(c.drawn, random);
    if (!c.stem) {
      EXPECT_FALSE(name) << c.drawn;
      continue;
    }
    ASSERT_TRUE(name) << c.drawn;
    // The five extra bytes are "#" and four digits, so "Ada Byron" with its 9 becomes 14. The test
    // stops here on a wrong size, as the checks below index by the stem's length.
    ASSERT_EQ(name->size(), c.stem->size() + 5) << *name;
    EXPECT_EQ(name->substr(0, c.stem->size()), *c.stem);
    EXPECT_EQ((*name)[c.stem->size()], '#');
    for (char d : name->substr(c.stem->size() + 1)) EXPECT_TRUE(d >= '0' && d <= '9') << *name;
  }
}

}  // namespace
