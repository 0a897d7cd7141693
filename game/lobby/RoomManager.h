#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Fields.h"

namespace game {

// The room panel: the code, the count, whether bots fill the room and whether the match can
// award a crown; the master client's settings (bots, size 10 or 20) and START.
class RoomManager : public engine::Component {
 public:
  static constexpr const char* kIncludeBotsKey = "includeBots";
  static constexpr const char* kCustomMapsKey = "customMaps";
  static constexpr int kDefaultRoomSize = 20;
  static constexpr int kSmallRoomSize = 10;
  // Without bots a match needs this many players, unless the player is allowed to start alone.
  static constexpr int kPlayersToStart = 5;

  void DescribeFields(engine::Fields& f) override {
    f("roomCode_Txt", roomCode_Txt)("roomInfo_Txt", roomInfo_Txt)("startButton", startButton)(
        "roomSettingsButton", roomSettingsButton)("playerCount_Text", playerCount_Text)(
        "useBot_Text", useBot_Text)("ALLOWEDPLAYERS", ALLOWEDPLAYERS)(
        "includeBotsSet", includeBotsSet)("maxPlayerSet", maxPlayerSet)(
        "customMapSet", customMapSet)("customMapUi", customMapUi)("noCrownUi", noCrownUi)(
        "noCrownUi2", noCrownUi2)("roomPanel", roomPanel);
  }
  void Start() override;
  void Update() override;

  void IncludeBots(bool value);
  void SetMaxPlayer(int maxPlayer);
  void DefaultRoomSettings();
  void StartGame();
  static bool IsRoomTournament(const std::string& input);
  // Whether START may be pressed now, and what its label reads.
  bool CanStart() const;
  std::string StartLabel() const;

  engine::ObjectRef roomCode_Txt;
  engine::ObjectRef roomInfo_Txt;
  std::string prevRoomInfo_txt;
  engine::ObjectRef startButton;
  engine::ObjectRef tournamentCoundown_text;
  engine::ObjectRef roomSettingsButton;
  engine::ObjectRef playerCount_Text;
  engine::ObjectRef useBot_Text;
  std::vector<std::string> ALLOWEDPLAYERS;
  engine::ObjectRef includeBotsSet;  // Toggle: on = bots
  engine::ObjectRef maxPlayerSet;    // Toggle: on = 20 seats, off = 10
  engine::ObjectRef customMapSet;    // Toggle
  engine::ObjectRef customMapUi;
  engine::ObjectRef noCrownUi;
  engine::ObjectRef noCrownUi2;
  engine::ObjectRef roomPanel;  // shown while in a room
  bool matchStarted = false;
  // START was pressed: the match start listens here.
  engine::Event<> startRequested;

 private:
  void UpdatePanel();
  void SetText(const engine::ObjectRef& ref, const std::string& text);
  void ShowObject(const engine::ObjectRef& ref, bool show);
};

}  // namespace game
