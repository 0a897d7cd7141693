// The equipped set a profile gives with the game's own catalogue: what is worn, and which fields
// the backend is told to correct.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/App.h"
#include "game/GameComponents.h"
#include "game/account/GameDataManager.h"
#include "game/customise/EquippedSet.h"
#include "game/items/ItemCatalogue.h"
#include "tests/support/PeerHarness.h"

namespace game {
namespace {

// Turns entries such as "Skin_6" into owned items. Each entry must be one that ParseOwnedItem
// accepts, because the result is dereferenced without a check.
std::vector<ItemDataProperty> Owned(const std::vector<std::string>& entries) {
  std::vector<ItemDataProperty> owned;
  for (const auto& entry : entries) owned.push_back(*GameDataManager::ParseOwnedItem(entry));
  return owned;
}

// What a newly registered account owns, plus what a case adds.
std::vector<std::string> Defaults(std::vector<std::string> more = {}) {
  // These hold the items the cases fall back to: skin 6, emotes 1, 3, 5 and 0, animation 0 and
  // effect 0. There is no accessory, so the fallback there is none.
  std::vector<std::string> owned = {"Skin_6",  "Emote_0",     "Emote_1", "Emote_3",
                                    "Emote_5", "Animation_0", "Effect_0"};
  owned.insert(owned.end(), more.begin(), more.end());
  return owned;
}

// One row of the table: a profile and the owned entries go in, the worn ids and the corrections
// are expected out. The rows are filled by position, so the order of the fields matters.
struct Case {
  const char* name;
  // Given as strings in the order skin, accessory, emotes, animation, effect; the sixth field is
  // left blank in every row.
  ProfilePreference profile;
  std::vector<std::string> owned;
  int skin;
  int accessory;  // -1: none
  std::string emotes;
  int animation;
  int effect;
  // Empty when the profile can be worn as it stands. The comparison is of whole vectors, so the
  // order of the entries counts too.
  std::vector<ProfileCorrection> corrections;
};

class EquippedSetTest : public ::testing::Test {
 protected:
  EquippedSetTest()
      : peers_([] {
          testing_support::PeerHarness::Options options;
          options.peers = 1;
          options.registry = MakeGameRegistry();
          return options;
        }()) {}
  const ItemCatalogue& Catalogue() { return ItemCatalogue::Of(peers_.app(0)); }
  testing_support::PeerHarness peers_;
};

TEST_F(EquippedSetTest, TheProfileIsWornWhereItCanBeAndCorrectedWhereItCannot) {
  using T = ItemType;
  // An item is worn only if its id parses, it is owned under the same type and the catalogue has
  // it. An accessory of "-1" is a valid choice of none and a blank emote field is accepted, but a
  // blank animation is corrected. Free emote slots are filled from 1,3,5,0, skipping those already
  // held: "3,2" keeps both, takes 1, skips 3 and takes 5, giving "3,2,1,5".
  const std::vector<Case> cases = {
      {"a fresh account",
       {"6", "-1", "1,3,5,0", "0", "0", ""},
       Defaults(),
       6,
       -1,
       "1,3,5,0",
       0,
       0,
       {}},
      {"owned choices are worn",
       {"3", "2", "2,3,5,0", "0", "1", ""},
       Defaults({"Skin_3", "Accessory_2", "Emote_2", "Effect_1"}),
       3,
       2,
       "2,3,5,0",
       0,
       1,
       {}},
      {"a skin not owned falls back and is corrected",
       {"12", "-1", "1,3,5,0", "0", "0", ""},
       Defaults(),
       6,
       -1,
       "1,3,5,0",
       0,
       0,
       {{T::Skin, "6"}}},
      {"ids that are not numbers fall back",
       {"3x", " 2", "1,3,5,0", "", "1.5", ""},
       Defaults({"Skin_3", "Accessory_2"}),
       6,
       -1,
       "1,3,5,0",
       0,
       0,
       {{T::Skin, "6"}, {T::Accessory, "-1"}, {T::Animation, "0"}, {T::Effect, "0"}}},
      {"owned but not in the catalogue falls back",
       {"99", "77", "1,3,5,0", "0", "0", ""},
       Defaults({"Skin_99", "Accessory_77"}),
       6,
       -1,
       "1,3,5,0",
       0,
       0,
       {{T::Skin, "6"}, {T::Accessory, "-1"}}},
      {"an accessory of another kind's id is not owned",
       {"6", "3", "1,3,5,0", "0", "0", ""},
       Defaults({"Skin_3"}),
       6,
       -1,
       "1,3,5,0",
       0,
       0,
       {{T::Accessory, "-1"}}},
      {"no emote field: the default slots, nothing to correct",
       {"6", "-1", "", "0", "0", ""},
       Defaults(),
       6,
       -1,
       "1,3,5,0",
       0,
       0,
       {}},
      {"too few emotes are padded with defaults no slot holds",
       {"6", "-1", "3,2", "0", "0", ""},
       Defaults({"Emote_2"}),
       6,
       -1,
       "3,2,1,5",
       0,
       0,
       {{T::Emote, "3,2,1,5"}}},
      {"duplicates, unknown ids and junk leave their slot to a default",
       {"6", "-1", "2,2,99,x,", "0", "0", ""},
       Defaults({"Emote_2"}),
       6,
       -1,
       "2,1,3,5",
       0,
       0,
       {{T::Emote, "2,1,3,5"}}},
      {"more than four emotes keep the first four",
       {"6", "-1", "0,5,1,3,2", "0", "0", ""},
       Defaults({"Emote_2"}),
       6,
       -1,
       "0,5,1,3",
       0,
       0,
       {{T::Emote, "0,5,1,3"}}},
  };
  for (const Case& c : cases) {
    // Puts the row's name into a failure message, since all the rows share the same assertion
    // lines.
    SCOPED_TRACE(c.name);
    ResolvedProfile resolved = ResolveEquipped(c.profile, Owned(c.owned), Catalogue());
    const EquippedSet& set = resolved.set;
    // Skin, animation and effect must always resolve to something. ASSERT stops the whole test
    // here, as the next line would dereference null, so later rows do not run after such a
    // failure.
    ASSERT_NE(set.skin, nullptr);
    EXPECT_EQ(set.skin->property.itemId, c.skin);
    // The accessory alone may be null, and -1 stands for that in the table.
    EXPECT_EQ(set.accessory ? set.accessory->property.itemId : -1, c.accessory);
    EXPECT_EQ(set.EmoteIds(), c.emotes);
    ASSERT_NE(set.animation, nullptr);
    EXPECT_EQ(set.animation->property.itemId, c.animation);
    ASSERT_NE(set.effect, nullptr);
    EXPECT_EQ(set.effect->property.itemId, c.effect);
    EXPECT_EQ(resolved.corrections, c.corrections);
  }
}

// "-1" has to parse because profiles use it for no accessory.
TEST(ParseItemId, OnlyAWholeDecimalIntegerIsAnId) {
  EXPECT_EQ(ParseItemId("12"), 12);
  EXPECT_EQ(ParseItemId("-1"), -1);
  // Leading blanks and "+1" are refused although std::stoi would take them, and "12a" is not cut
  // down to 12. "2147483648" is one past the largest 32-bit int and must be refused, not wrapped.
  for (const char* bad : {"", " 1", "1 ", "+1", "1.0", "0x1", "12a", "2147483648", "-"}) {
    EXPECT_EQ(ParseItemId(bad), std::nullopt) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace game
