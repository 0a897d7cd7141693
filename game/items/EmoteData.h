#pragma once

#include <string>

#include "engine/core/Fields.h"
#include "engine/core/Math.h"
#include "game/items/ItemDataProperty.h"

namespace game {

// What a morph emote turns the character into for a while.
struct EmoteMorphOption {
  std::string morphPrefab;  // object template; empty: none
  bool useSpeedBonus = false;
  engine::Vec3 morphObjSize{1.0f};
  engine::Vec3 morphObjPos{0.0f};

  void DescribeFields(engine::Fields& f) {
    f("morphPrefab", morphPrefab)("useSpeedBonus", useSpeedBonus)("morphObjSize", morphObjSize)(
        "morphObjPos", morphObjPos);
  }
};
PARTYRUN_NESTED_RECORD(EmoteMorphOption)

struct EmoteAnimationOption {
  std::string animClip;  // animation controller under "Anim/Controllers"; empty: none

  void DescribeFields(engine::Fields& f) { f("animClip", animClip); }
};
PARTYRUN_NESTED_RECORD(EmoteAnimationOption)

// An emote of the emote wheel.
struct EmoteData {
  enum class EmoteType : int32_t { Normal = 0, Dash = 1, Hit = 2, Morph = 3, Animation = 4 };

  ItemDataProperty property;
  EmoteType emoteType = EmoteType::Normal;
  std::string icon;  // sprite in the emote slots; named "Emote_" + itemName + "_Icon"
  EmoteMorphOption morphOption;
  EmoteAnimationOption animationOption;

  void DescribeFields(engine::Fields& f) {
    NestedField(f, "property", property);
    f("emoteType", emoteType)("icon", icon);
    NestedField(f, "morphOption", morphOption);
    NestedField(f, "animationOption", animationOption);
  }
};

PARTYRUN_JSON_ENUM(EmoteData::EmoteType, {{EmoteData::EmoteType::Normal, "Normal"},
                                          {EmoteData::EmoteType::Dash, "Dash"},
                                          {EmoteData::EmoteType::Hit, "Hit"},
                                          {EmoteData::EmoteType::Morph, "Morph"},
                                          {EmoteData::EmoteType::Animation, "Animation"}})

}  // namespace game
