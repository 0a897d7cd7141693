#pragma once

#include <string>
#include <vector>

namespace game {

class WinManager;

// Who stands on the podium of the winner's scene, first place first, and who of them wears the
// crown, as the scene shows them.
struct Podium {
  std::vector<std::string> places;
  std::vector<std::string> crowned;

  static Podium Read(const WinManager& win);
};

}  // namespace game
