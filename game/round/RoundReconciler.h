#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace game {

class RoundRules;

// Settles a round's lists at its end. Peers record the same entries with the owners' time stamps,
// but a list can hold more than the quota (two arrivals crossed before either call came back);
// every peer then removes the latest entries by stamp, so all of them keep the same names.
class RoundReconciler {
 public:
  // An entry in arrival order; a negative stamp (none known) counts after every stamped one.
  void Qualified(int64_t stamp);
  void Eliminated(int64_t stamp);

  // A qualified list longer than the quota keeps its first entries, unless survivors qualify.
  void TrimToQuota(std::vector<std::string>& qualified, int quota, const RoundRules& rules);
  // One pass; false once both lists fit the quota.
  bool ReconcileOnce(std::vector<std::string>& qualified, std::vector<std::string>& eliminated,
                     int quota, const RoundRules& rules);

 private:
  struct Entry {
    int64_t stamp;
    size_t order;
  };
  static void Sync(const std::vector<std::string>& names, std::vector<Entry>& stamps);
  static std::string RemoveLatest(std::vector<std::string>& names, std::vector<Entry>& stamps);

  std::vector<Entry> qualified_;
  std::vector<Entry> eliminated_;
  size_t arrivals_ = 0;
};

}  // namespace game
