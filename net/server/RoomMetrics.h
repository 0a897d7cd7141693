#pragma once

#include <string>
#include <vector>

#include "net/server/RoomServer.h"

namespace net {

// One relay's figures as the metrics page shows them.
struct ShardFigures {
  std::string shard;  // "0", "1", …; a registered remote shard by its name
  RoomServer::Stats stats;
  bool up = true;
  bool registered = false;  // a shard's link to its front end is up
};

// A shard as the front end's directory sees it.
struct DirectoryFigures {
  std::string shard;
  uint32_t peers = 0;
  size_t rooms = 0;
  size_t players = 0;
};

// The room service's Prometheus page: per shard, the peers, players and rooms now, and the
// messages, bytes and kicks (by cause) since the start.
// With a front end, also the directory: every registered shard, local or on another host.
std::string RoomMetricsText(const std::vector<ShardFigures>& shards,
                            const std::vector<DirectoryFigures>& directory = {},
                            bool withDirectory = false);

}  // namespace net
