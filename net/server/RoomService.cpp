#include "net/server/RoomService.h"

#include "net/server/RoomMetrics.h"

namespace net {

RoomService::RoomService(engine::Log& log, Options options)
    : log_(log), options_(std::move(options)) {}

RoomService::~RoomService() = default;

bool RoomService::Start() {
  relays_.push_back(std::make_unique<RoomServerRunner>(log_, options_.relay));
  for (auto& relay : relays_) {
    if (!relay->Start()) return false;
  }
  metrics_ = std::make_unique<MetricsEndpoint>(
      log_, options_.metrics, [this](std::string& reason) { return Healthy(reason); },
      [this] { return MetricsPage(); });
  return metrics_->Start();
}

uint16_t RoomService::RelayPort(size_t shard) const {
  return shard < relays_.size() ? relays_[shard]->Port() : 0;
}

bool RoomService::Healthy(std::string& reason) const {
  if (stopping_) {
    reason = "shutting down";
    return false;
  }
  int64_t now = SteadyMicros();
  for (size_t i = 0; i < relays_.size(); ++i) {
    RoomServerRunner::Published p = relays_[i]->Snapshot();
    if (!p.running || now - p.lastLoopMicros > options_.stallMicros) {
      reason = "relay " + std::to_string(i) + (p.running ? " stalled" : " not running");
      return false;
    }
  }
  return true;
}

std::string RoomService::MetricsPage() const {
  std::vector<ShardFigures> shards;
  for (size_t i = 0; i < relays_.size(); ++i) {
    RoomServerRunner::Published p = relays_[i]->Snapshot();
    shards.push_back({std::to_string(i), p.stats, p.running});
  }
  return RoomMetricsText(shards);
}

void RoomService::Run(const std::function<void()>& waitForStop) {
  std::vector<std::thread> threads;
  for (auto& relay : relays_) {
    threads.emplace_back([this, &relay] { relay->Run([this] { return stopping_.load(); }); });
  }
  waitForStop();
  stopping_ = true;
  for (auto& t : threads) t.join();
  if (metrics_) metrics_->Stop();
}

}  // namespace net
