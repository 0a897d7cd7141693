#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace game {

// The room-service regions as buttons. The scene may name them; otherwise they are the regions
// the settings give the room client. Choosing one stores it under "Region", drops the connection
// and reopens "Loading", which connects there.
class RegionButtonManager : public engine::Component {
 public:
  static constexpr const char* kLoadingScene = "Loading";

  void DescribeFields(engine::Fields& f) override {
    f("buttonPrefab", buttonPrefab)("buttonParent", buttonParent)("regionNames", regionNames)(
        "regionInfo", regionInfo);
  }
  void Start() override;

  // The region the room service is connected to (empty when not connected).
  std::string GetRegion() const;
  void ChooseRegion(const std::string& region);

  std::string buttonPrefab = "RegionButton";
  engine::ObjectRef buttonParent;
  std::vector<std::string> regionNames;
  engine::ObjectRef regionInfo;

 private:
  void ShowRegion(const std::string& region);
};

}  // namespace game
