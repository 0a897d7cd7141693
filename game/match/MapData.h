#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Fields.h"
#include "game/round/GameModeType.h"
#include "game/round/MapSettings.h"

namespace game {

// The clips a map's round plays. Named clips until the audio layer gives them a type.
struct MapAudio {
  std::string RoundIntro;
  std::string SoundTrack;
  std::string RoundOver;
  std::string RoundQualified;
  std::string RoundEliminated;

  void DescribeFields(engine::Fields& f);
};

// One map of the catalogue, read from "DATA/Map Data". mapName is also the map's scene name.
struct MapData {
  // Which match sizes a map suits; a Half map is never drawn for a 20-name match.
  enum class MaxPlayers : int32_t { Any = 0, Full = 1, Half = 2 };

  std::string mapName;
  GameModeType mapType = GameModeType::FinishLine;
  MaxPlayers maxPlayers = MaxPlayers::Any;
  std::string thumbnail;  // texture name
  std::string labelLogo;  // sprite name
  std::string objective;
  std::string instruction;
  bool isActive = true;
  MapSettings Settings;
  MapAudio AudioSettings;

  void DescribeFields(engine::Fields& f);
};

NLOHMANN_JSON_SERIALIZE_ENUM(MapData::MaxPlayers, {{MapData::MaxPlayers::Any, "Any"},
                                                   {MapData::MaxPlayers::Full, "Full"},
                                                   {MapData::MaxPlayers::Half, "Half"}})

// Nested records are objects of their own in the file, read field by field like the record.
void to_json(nlohmann::json& j, const MapSettings& s);
void from_json(const nlohmann::json& j, MapSettings& s);
void to_json(nlohmann::json& j, const MapAudio& a);
void from_json(const nlohmann::json& j, MapAudio& a);

}  // namespace game
