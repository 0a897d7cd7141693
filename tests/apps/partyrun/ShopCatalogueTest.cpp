// The backend prices purchases from the game's own item records: on the shipped records both
// readers must see the same items, ids, kinds, prices and web-only marks.
#include <gtest/gtest.h>

#include "backend/api/ShopCatalogue.h"
#include "engine/core/App.h"
#include "game/items/ItemCatalogue.h"
#include "tests/support/PeerHarness.h"

namespace {

TEST(ShopCatalogueTest, TheBackendSellsWhatTheGameShipsAtTheGamesPrices) {
  testing_support::TempDir user;
  engine::App app(testing_support::TestAppOptions(user));
  game::ItemCatalogue game = game::ItemCatalogue::Load(app.resources(), app.templates());
  ASSERT_TRUE(game.problems().empty()) << game::FormatProblem(game.problems().front());

  std::vector<std::string> problems;
  backend::ShopCatalogue shop = backend::ShopCatalogue::Read(
      testing_support::SourceDataDir() / "resources" / "DATA", &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();

  auto items = game.GetItemsData();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(shop.size(), items.size());
  for (const game::ItemDataProperty* item : items) {
    const backend::ShopItem* sold = shop.Find(static_cast<int64_t>(item->itemType), item->itemId);
    ASSERT_NE(sold, nullptr) << item->itemName;
    EXPECT_EQ(sold->price, item->itemPrice) << item->itemName;
    EXPECT_EQ(sold->sellInWeb, item->sellInWeb) << item->itemName;
  }
}

}  // namespace
