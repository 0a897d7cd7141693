#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// The room panel's list of players, in the service's order (ascending actor number), the master
// client's row marked "(Host) ". Rebuilt when a player enters or leaves and when the master
// changes. Also holds the bot names the room's empty places are filled from.
class RoomPlayerList : public engine::Component {
 public:
  static constexpr const char* kHostPrefix = "(Host) ";

  void DescribeFields(engine::Fields& f) override {
    f("playerNameItem", playerNameItem)("content", content)("roomPanel", roomPanel);
  }
  void Start() override;
  void OnDestroy() override;

  void UpdatePlayerList();
  void AddPlayerList() { UpdatePlayerList(); }
  // The room panel's leave button.
  void RemovePlayerList();
  void ClearPlayerListLocal();
  void LoadBotNames();
  // The rows' texts, top to bottom.
  std::vector<std::string> RowTexts() const;

  std::string playerNameItem = "PlayerNameItem";
  engine::ObjectRef content;
  engine::ObjectRef roomPanel;
  std::vector<std::string> botNames;

 private:
  int enteredListener_ = 0;
  int leftListener_ = 0;
  int masterListener_ = 0;
};

}  // namespace game
