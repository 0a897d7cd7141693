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
};

// The room service's Prometheus page: per shard, the peers, players and rooms now, and the
// messages, bytes and kicks (by cause) since the start.
std::string RoomMetricsText(const std::vector<ShardFigures>& shards);

}  // namespace net
