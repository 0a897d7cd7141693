/*
 * Builds the service's settings from a JSON file. Load opens and parses the file, and FromJson
 * copies each key that is present over the default already in the structure, so an absent key
 * keeps its default. A wrong type or a value outside a checked range throws, and no half-filled
 * settings reach the caller. Map names and shop items are gathered from their data folders on the
 * way; a bad record there is skipped instead of ending the load.
 */
#include "backend/api/ServiceSettings.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "backend/api/ItemName.h"

namespace backend {
namespace {

using nlohmann::json;

// One reward stays far below what a balance holds.
constexpr int64_t kMaxReward = 1000000;

// The result refers into `root` or to the shared empty object, so `root` must outlive it. A
// missing section reads as empty, which lets the later reads keep their defaults; one that is
// present but not an object, null included, throws.
const json& Section(const json& root, const char* name) {
  static const json kEmpty = json::object();
  if (!root.contains(name)) return kEmpty;
  if (!root[name].is_object())
    throw std::runtime_error(std::string("\"") + name + "\" must be an object");
  return root[name];
}

// Leaves `value` as it is when the key is absent. The prefix serves the message only: "server" and
// "threads" give `setting "server.threads" has the wrong type`.
template <typename T>
void Read(const json& section, const char* prefix, const char* key, T& value) {
  if (!section.contains(key)) return;
  try {
    value = section.at(key).get<T>();
  } catch (const json::exception&) {
    throw std::runtime_error(std::string("setting \"") + prefix + "." + key +
                             "\" has the wrong type");
  }
}

// Adds to the names already in `maps`; a name found twice stays once. A folder that is missing
// adds nothing and is no error, and a record without a text `mapName` is passed over silently.
void ReadMapRecords(const std::filesystem::path& folder, std::set<std::string>& maps) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    // With exceptions switched off, broken JSON gives a discarded value, which then fails the
    // is_object test.
    json record = json::parse(in, nullptr, false);
    if (record.is_object() && record.contains("mapName") && record["mapName"].is_string()) {
      maps.insert(record["mapName"].get<std::string>());
    }
  }
}

// A gold list: one whole, non-negative amount per podium place.
void ReadGold(const json& server, const char* key,
              std::array<int64_t, RewardRules::kPlaces>& gold) {
  if (!server.contains(key)) return;
  // Read into a list of free length first, so that the number of amounts can be checked and `gold`
  // keeps its defaults until the whole list is valid.
  std::vector<int64_t> amounts;
  Read(server, "server", key, amounts);
  bool valid = amounts.size() == gold.size();
  // Both ends are allowed: 0 and 1000000 pass, -1 and 1000001 do not.
  for (int64_t amount : amounts) valid = valid && amount >= 0 && amount <= kMaxReward;
  if (!valid) {
    throw std::runtime_error(std::string("setting \"server.") + key + "\" must list " +
                             std::to_string(gold.size()) + " amounts from 0 to " +
                             std::to_string(kMaxReward));
  }
  std::copy(amounts.begin(), amounts.end(), gold.begin());
}

void ReadAccounts(const json& server, AccountSettings& accounts) {
  const json& section = Section(server, "accounts");
  const char* prefix = "server.accounts";
  const json& opening = Section(section, "startingBalances");
  Read(opening, "server.accounts.startingBalances", "crown", accounts.startingBalances.crown);
  Read(opening, "server.accounts.startingBalances", "zumCoin", accounts.startingBalances.zumCoin);
  Read(opening, "server.accounts.startingBalances", "goldCoin", accounts.startingBalances.goldCoin);
  // Looks at the final values, so a default left in place is held to the same range as one from
  // the file.
  for (int64_t amount : {accounts.startingBalances.crown, accounts.startingBalances.zumCoin,
                         accounts.startingBalances.goldCoin}) {
    if (amount < 0 || amount > BalanceStore::kMaxBalance) {
      throw std::runtime_error("server.accounts.startingBalances: a balance is out of range");
    }
  }
  if (section.contains("defaultItems")) {
    std::vector<std::string> names;
    Read(section, prefix, "defaultItems", names);
    // The configured list replaces the default one and does not add to it: an empty list gives new
    // accounts no default items.
    accounts.defaultItems.clear();
    for (const auto& name : names) {
      auto item = ParseItemName(name);
      if (!item) {
        throw std::runtime_error("server.accounts.defaultItems: \"" + name +
                                 "\" is not a kind, an underscore and an id");
      }
      accounts.defaultItems.push_back(*item);
    }
  }
  Read(section, prefix, "passwordOpsLimit", accounts.passwordLimits.opsLimit);
  // The file counts KiB and the hasher's limit bytes, so the current limit is converted first to
  // serve as the default. A setting of 65536 becomes 67108864 bytes; without the key, the default
  // comes back rounded down to a whole KiB.
  size_t memKiB = accounts.passwordLimits.memLimitBytes / 1024;
  Read(section, prefix, "passwordMemKiB", memKiB);
  accounts.passwordLimits.memLimitBytes = memKiB * 1024;
  Read(section, prefix, "windowSeconds", accounts.windowSeconds);
  Read(section, prefix, "accountFailures", accounts.accountFailures);
  Read(section, prefix, "addressFailures", accounts.addressFailures);
  Read(section, prefix, "resetTokenSeconds", accounts.resetTokenSeconds);
  Read(section, prefix, "resetMailsPerAccount", accounts.resetMailsPerAccount);
  Read(section, prefix, "resetMailsPerAddress", accounts.resetMailsPerAddress);
  Read(section, prefix, "registrationsPerAddress", accounts.registrationsPerAddress);
  // One test after all the reads, so the message does not name the limit at fault. A reset token
  // must last at least 60 seconds; the other limits listed start at 1.
  if (accounts.windowSeconds < 1 || accounts.accountFailures < 1 || accounts.addressFailures < 1 ||
      accounts.resetTokenSeconds < 60 || accounts.resetMailsPerAccount < 1 ||
      accounts.resetMailsPerAddress < 1 || accounts.registrationsPerAddress < 1) {
    throw std::runtime_error("server.accounts: a limit is below its least value");
  }
}

void ReadMail(const json& server, MailSettings& mail) {
  const json& section = Section(server, "mail");
  const char* prefix = "server.mail";
  Read(section, prefix, "smtpUrl", mail.smtpUrl);
  Read(section, prefix, "from", mail.from);
  Read(section, prefix, "username", mail.username);
  Read(section, prefix, "password", mail.password);
  Read(section, prefix, "requireTls", mail.requireTls);
  Read(section, prefix, "timeoutSeconds", mail.timeoutSeconds);
  Read(section, prefix, "linkBaseUrl", mail.linkBaseUrl);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. An empty URL is let through.
  if (!mail.smtpUrl.empty() && mail.smtpUrl.rfind("smtp://", 0) != 0 &&
      mail.smtpUrl.rfind("smtps://", 0) != 0) {
    throw std::runtime_error("server.mail.smtpUrl must start with smtp:// or smtps://");
  }
  if (mail.timeoutSeconds < 1) throw std::runtime_error("server.mail.timeoutSeconds < 1");
}

}  // namespace

ServiceSettings ServiceSettings::FromJson(const json& root, const std::filesystem::path& baseDir) {
  ServiceSettings settings;
  const json& backend = Section(root, "backend");
  Read(backend, "backend", "seedSeparator", settings.seedSeparator);
  // The separator has no default of its own, so a missing key and an empty text are refused alike.
  // It is read from "backend", not from "server" like the other settings.
  if (settings.seedSeparator.empty()) {
    throw std::runtime_error("setting \"backend.seedSeparator\" is missing");
  }

  const json& server = Section(root, "server");
  const json& status = Section(server, "gameStatus");
  Read(status, "server.gameStatus", "version", settings.gameStatus.version);
  Read(status, "server.gameStatus", "serverStatus", settings.gameStatus.serverStatus);
  Read(status, "server.gameStatus", "maintenanceMessage", settings.gameStatus.maintenanceMessage);
  Read(server, "server", "seedWindowSeconds", settings.seedWindowSeconds);
  Read(server, "server", "playTimeIntervalSeconds", settings.playTimeIntervalSeconds);
  ReadGold(server, "playRewardGold", settings.rewards.gold);
  ReadGold(server, "playRewardCustomGold", settings.rewards.customGold);
  Read(server, "server", "matchClaimWindowSeconds", settings.rewards.claimWindowSeconds);
  Read(server, "server", "sessionSeconds", settings.sessions.sessionSeconds);
  Read(server, "server", "rememberSeconds", settings.sessions.rememberSeconds);
  Read(server, "server", "maxBodyBytes", settings.maxBodyBytes);
  Read(server, "server", "threads", settings.threads);
  Read(server, "server", "readTimeoutSeconds", settings.readTimeoutSeconds);
  Read(server, "server", "trustForwardedProto", settings.trustForwardedProto);
  Read(server, "server", "listenBacklog", settings.listenBacklog);
  Read(server, "server", "trustForwardedFor", settings.trustForwardedFor);
  ReadAccounts(server, settings.accounts);
  ReadMail(server, settings.mail);
  Read(server, "server", "metricsBind", settings.metricsBind);
  Read(server, "server", "metricsPort", settings.metricsPort);
  Read(server, "server", "housekeepingSeconds", settings.housekeepingSeconds);
  std::vector<std::string> maps;
  Read(server, "server", "maps", maps);
  // The listed names go in first and the map records below add theirs, so both sources can be used
  // together.
  settings.maps.insert(maps.begin(), maps.end());
  std::string mapDataDir;
  Read(server, "server", "mapDataDir", mapDataDir);
  // Joining paths this way keeps an absolute folder as it is; only a relative one is taken from
  // `baseDir`.
  if (!mapDataDir.empty()) ReadMapRecords(baseDir / mapDataDir, settings.maps);
  std::string itemDataDir;
  Read(server, "server", "itemDataDir", itemDataDir);
  // Without a folder the catalogue stays as constructed and no problems are noted.
  if (!itemDataDir.empty()) {
    settings.catalogue = ShopCatalogue::Read(baseDir / itemDataDir, &settings.catalogueProblems);
  }
  // The range tests come after the reads, so they cover defaults and configured values alike.
  if (settings.seedWindowSeconds < 1) throw std::runtime_error("server.seedWindowSeconds < 1");
  if (settings.rewards.claimWindowSeconds < 1) {
    throw std::runtime_error("server.matchClaimWindowSeconds < 1");
  }
  if (settings.threads < 1) throw std::runtime_error("server.threads < 1");
  // Only the upper end is tested, since a port below 0 is the way to ask for none.
  if (settings.metricsPort > 65535) throw std::runtime_error("server.metricsPort > 65535");
  return settings;
}

ServiceSettings ServiceSettings::Load(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read settings file " + file.string());
  json root = json::parse(in, nullptr, false);
  // Valid JSON of another kind, such as a list, is refused here too, because FromJson looks up
  // sections by name.
  if (root.is_discarded() || !root.is_object()) {
    throw std::runtime_error("settings file " + file.string() + " is not a JSON object");
  }
  // For "conf/service.json" the data folders are taken from "conf". A bare file name has an empty
  // parent, which leaves them relative to the working directory.
  return FromJson(root, file.parent_path());
}

}  // namespace backend
