/*
 * Keeps a stamp and an arrival number for each list entry, at the same index as its name in the
 * caller's list, and uses them to cut the lists to the quota. Qualified and Eliminated note
 * arrivals as they come; ReconcileOnce realigns the stamps, removes at most one name per call and
 * is to be repeated until it returns false.
 */
#include "game/round/RoundReconciler.h"

#include <algorithm>
#include <limits>

#include "game/round/RoundRules.h"

namespace game {

namespace {

constexpr int64_t kNoStamp = std::numeric_limits<int64_t>::max();

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

void RoundReconciler::Qualified(int64_t stamp) {
  // An unknown stamp becomes the largest value, so it sorts as latest; the arrival number breaks
  // ties between equal stamps.
  qualified_.push_back({stamp >= 0 ? stamp : kNoStamp, arrivals_++});
}

void RoundReconciler::Eliminated(int64_t stamp) {
  eliminated_.push_back({stamp >= 0 ? stamp : kNoStamp, arrivals_++});
}

void RoundReconciler::Sync(const std::vector<std::string>& names, std::vector<Entry>& stamps) {
  // Lists written wholesale (a special round) carry no stamps: their entries count in order.
  if (stamps.size() == names.size()) return;
  stamps.clear();
  for (size_t i = 0; i < names.size(); ++i) stamps.push_back({kNoStamp, i});
}

std::string RoundReconciler::RemoveLatest(std::vector<std::string>& names,
                                          std::vector<Entry>& stamps) {
  // Needs at least one entry, which ReconcileOnce ensures by testing the size against a limit of
  // zero or more. Stamps 10, 30 and 20 give index 1; equal stamps give the entry with the higher
  // order.
  size_t latest = 0;
  for (size_t i = 1; i < stamps.size(); ++i) {
    const Entry& a = stamps[i];
    const Entry& b = stamps[latest];
    if (a.stamp > b.stamp || (a.stamp == b.stamp && a.order > b.order)) latest = i;
  }
  std::string name = names[latest];
  names.erase(names.begin() + static_cast<std::ptrdiff_t>(latest));
  stamps.erase(stamps.begin() + static_cast<std::ptrdiff_t>(latest));
  return name;
}

void RoundReconciler::TrimToQuota(std::vector<std::string>& qualified, int quota,
                                  const RoundRules& rules) {
  if (rules.SurvivorsQualify()) return;
  if (static_cast<int>(qualified.size()) <= quota) return;
  qualified.resize(static_cast<size_t>(std::max(quota, 0)));
  // The stamps are cut along with the names, or Sync would find the sizes unequal and drop them.
  if (qualified_.size() > qualified.size()) qualified_.resize(qualified.size());
}

bool RoundReconciler::ReconcileOnce(std::vector<std::string>& qualified,
                                    std::vector<std::string>& eliminated, int quota,
                                    const RoundRules& rules) {
  Sync(qualified, qualified_);
  Sync(eliminated, eliminated_);
  // A negative quota counts as zero; cast directly, it would become a huge limit.
  size_t limit = static_cast<size_t>(std::max(quota, 0));
  if (eliminated.size() > limit) {
    std::string spared = RemoveLatest(eliminated, eliminated_);
    // Only the quota is eliminated; whoever came later survives, and survivors qualify.
    if (rules.SurvivorsQualify() && !Contains(qualified, spared)) {
      qualified.push_back(spared);
      qualified_.push_back({kNoStamp, arrivals_++});
    }
    return true;
  }
  // When survivors qualify they all do, however many they are.
  if (!rules.SurvivorsQualify() && qualified.size() > limit) {
    RemoveLatest(qualified, qualified_);
    return true;
  }
  return false;
}

}  // namespace game
