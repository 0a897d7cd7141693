/*
 * Binds map records to their JSON keys, with one field list per type serving both reading and
 * writing. The nested settings and audio objects pass through WriteRecord and ReadRecord, so an
 * error inside them carries the name of the record.
 */
#include "game/match/MapData.h"

namespace game {

void MapAudio::DescribeFields(engine::Fields& f) {
  f("RoundIntro", RoundIntro)("SoundTrack", SoundTrack)("RoundOver", RoundOver)(
      "RoundQualified", RoundQualified)("RoundEliminated", RoundEliminated);
}

void MapData::DescribeFields(engine::Fields& f) {
  f("mapName", mapName)("mapType", mapType)("maxPlayers", maxPlayers)("thumbnail", thumbnail)(
      "labelLogo", labelLogo)("objective", objective)("instruction", instruction)(
      "isActive", isActive)("Settings", Settings)("AudioSettings", AudioSettings);
}

namespace {

template <class T>
void WriteRecord(nlohmann::json& j, const T& record) {
  j = nlohmann::json::object();
  // DescribeFields is not const, because reading fills the fields through it, so writing works on
  // a copy.
  T copy = record;
  auto writer = engine::Fields::Writer(j);
  copy.DescribeFields(writer);
}

// A nested record with a wrong or unknown key fails the whole map record, naming the key.
template <class T>
void ReadRecord(const nlohmann::json& j, T& record, const char* what) {
  if (!j.is_object()) {
    throw engine::FieldError(what, std::string(what) + " must be an object");
  }
  auto reader = engine::Fields::Reader(j);
  try {
    record.DescribeFields(reader);
    reader.CheckNoUnknownKeys();
  } catch (const engine::FieldError& e) {
    // An error on the field SoundTrack in the audio record is rethrown for
    // "AudioSettings.SoundTrack", which tells where in the map record it lies.
    throw engine::FieldError(std::string(what) + "." + e.field(), e.what());
  }
}

}  // namespace

void to_json(nlohmann::json& j, const MapSettings& s) {
  WriteRecord(j, s);
}
void from_json(const nlohmann::json& j, MapSettings& s) {
  ReadRecord(j, s, "Settings");
}
void to_json(nlohmann::json& j, const MapAudio& a) {
  WriteRecord(j, a);
}
void from_json(const nlohmann::json& j, MapAudio& a) {
  ReadRecord(j, a, "AudioSettings");
}

}  // namespace game
