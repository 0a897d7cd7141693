/*
 * Drives a front end from one thread: Start opens the transport and builds the FrontEnd on it,
 * then Run loops, waiting on the transport, servicing the front end with the steady clock and
 * publishing figures for Snapshot. Run returns at once unless Start has succeeded. The FrontEnd
 * keeps a reference to the transport, so the transport must outlive it.
 */
#include "net/server/FrontEndRunner.h"

#include "net/server/RoomServerRunner.h"

namespace net {

namespace {

constexpr int64_t kPublishIntervalMicros = 10'000;

}  // namespace

FrontEndRunner::FrontEndRunner(engine::Log& log, Options options)
    : log_(log), options_(std::move(options)) {}

FrontEndRunner::~FrontEndRunner() = default;

bool FrontEndRunner::Start() {
  ENetSettings enet;
  // With the default settings 4000 + 256 + 16 gives 4272, so the cap applies and 4095 is passed.
  enet.maxPeers =
      std::min<size_t>(options_.frontEnd.maxPeers + options_.frontEnd.maxShards + 16, 4095);
  // A shard's beat carries its whole directory.
  enet.maxPacketBytes = options_.frontEnd.maxBeatBytes + 1024;
  enet.maxWaitingBytes = 2 * enet.maxPacketBytes;
  std::string error;
  transport_ = ENetTransport::Listen(options_.bind, options_.port, enet, &error);
  if (!transport_) {
    log_.Error("front end not started: " + error);
    return false;
  }
  frontEnd_ = std::make_unique<FrontEnd>(*transport_, log_, options_.frontEnd);
  log_.Info("front end listening on " + options_.bind + ":" + std::to_string(Port()) + " region " +
            options_.frontEnd.region);
  return true;
}

uint16_t FrontEndRunner::Port() const {
  return transport_ ? transport_->Port() : 0;
}

FrontEndRunner::Published FrontEndRunner::Snapshot() const {
  std::lock_guard lock(publishedMutex_);
  return published_;
}

void FrontEndRunner::Publish(int64_t now, bool running) {
  // The figures are gathered before the lock is taken, so a thread in Snapshot waits only for the
  // assignments.
  RoomServer::Stats stats = frontEnd_->GetStats();
  std::vector<FrontEnd::ShardView> shards = frontEnd_->Shards();
  std::lock_guard lock(publishedMutex_);
  published_.stats = stats;
  published_.shards = std::move(shards);
  published_.lastLoopMicros = now;
  published_.running = running;
}

void FrontEndRunner::Run(const std::function<bool()>& stop) {
  if (!frontEnd_) return;
  int64_t nextPublish = 0;
  while (!stop()) {
    transport_->Wait(1);
    int64_t now = SteadyMicros();
    frontEnd_->Service(now);
    if (now >= nextPublish) {
      nextPublish = now + kPublishIntervalMicros;
      Publish(now, true);
    }
  }
  log_.Info("front end shutting down");
  frontEnd_->Shutdown();
  // Servicing goes on for up to half a second after Shutdown, and ends early once no peers are
  // counted.
  int64_t end = SteadyMicros() + 500'000;
  while (SteadyMicros() < end && frontEnd_->GetStats().peers > 0) {
    transport_->Wait(5);
    frontEnd_->Service(SteadyMicros());
  }
  Publish(SteadyMicros(), false);
}

}  // namespace net
