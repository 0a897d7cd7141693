/*
 * Runs a room server over ENet on the calling thread. Start binds the transport, then builds the
 * server on it and, for a shard, a link with its own client transport. Run then alternates between
 * waiting on the sockets and servicing server and link, until the stop callback ends it and a
 * bounded shutdown follows. Run returns at once if no server was built, so Start comes first. The
 * loop shares its figures with other threads through one mutex-guarded copy.
 */
#include "net/server/RoomServerRunner.h"

#include <chrono>
#include <thread>

namespace net {

namespace {

constexpr int64_t kPublishIntervalMicros = 10'000;

}  // namespace

// Counts from an arbitrary point and never goes backwards, so only differences between two
// readings mean anything.
int64_t SteadyMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

RoomServerRunner::RoomServerRunner(engine::Log& log, Options options)
    : log_(log), options_(std::move(options)) {}

// Members go in reverse order of declaration, so the link and the server are destroyed before the
// transports they refer to.
RoomServerRunner::~RoomServerRunner() = default;

bool RoomServerRunner::Start(const std::function<ShardLinkSettings(uint16_t port)>& link) {
  // The peer limit is capped at 4095: a server maximum of 100 gets 116 slots, but 4090 gets only 5
  // spare.
  ENetSettings enet;
  // Room for a few peers beyond the server's maximum, so they can be told "server full".
  enet.maxPeers = std::min<size_t>(options_.server.maxPeers + 16, 4095);
  enet.maxPacketBytes = options_.server.maxReliableBytes + 1024;
  enet.maxWaitingBytes = 4 * enet.maxPacketBytes;
  enet.SetTimeout(options_.peerTimeoutMs);
  enet.maxResendWaitMs = options_.maxResendWaitMs;
  std::string error;
  transport_ = ENetTransport::Listen(options_.bind, options_.port, enet, &error);
  if (!transport_) {
    log_.Error("room service not started: " + error);
    return false;
  }
  // Asked only after the bind, because with port 0 the real port is not known earlier.
  if (link) options_.link = link(transport_->Port());
  // Must be set before the server is built, which takes its settings in the constructor.
  if (options_.link) options_.server.reservedNamesOnly = true;
  server_ = std::make_unique<RoomServer>(*transport_, log_, options_.server);
  if (options_.link) {
    linkTransport_ = ENetTransport::CreateClient(ENetSettings{}, &error);
    if (!linkTransport_) {
      log_.Error("room service not started: no link to the front end: " + error);
      return false;
    }
    link_ = std::make_unique<ShardLink>(*linkTransport_, *server_, log_, *options_.link);
  }
  log_.Info("room service listening on " + options_.bind + ":" + std::to_string(Port()) +
            " region " + options_.server.region + ", at most " +
            std::to_string(options_.server.maxPeers) + " peers");
  return true;
}

uint16_t RoomServerRunner::Port() const {
  return transport_ ? transport_->Port() : 0;
}

// Reads the server without the lock, so while Run is active other threads should use Snapshot.
RoomServer::Stats RoomServerRunner::Stats() const {
  return server_ ? server_->GetStats() : RoomServer::Stats{};
}

RoomServerRunner::Published RoomServerRunner::Snapshot() const {
  std::lock_guard lock(publishedMutex_);
  return published_;
}

void RoomServerRunner::Publish(int64_t now, bool running) {
  // Gathered before locking, so a reader in Snapshot waits only for the copy.
  RoomServer::Stats stats = server_->GetStats();
  std::lock_guard lock(publishedMutex_);
  published_.stats = stats;
  published_.lastLoopMicros = now;
  published_.running = running;
  published_.registered = link_ && link_->Registered();
}

void RoomServerRunner::LogStats() {
  RoomServer::Stats s = server_->GetStats();
  log_.Info(
      "stats: peers=" + std::to_string(s.peers) + " players=" + std::to_string(s.playersInRooms) +
      " rooms=" + std::to_string(s.rooms) + " messages_in=" + std::to_string(s.messagesIn) +
      " messages_out=" + std::to_string(s.messagesOut) + " bytes_in=" + std::to_string(s.bytesIn) +
      " bytes_out=" + std::to_string(s.bytesOut) + " kicked=" + std::to_string(s.kicked) +
      " send_failures=" + std::to_string(s.sendFailures));
}

void RoomServerRunner::Run(const std::function<bool()>& stop) {
  if (!server_) return;
  int64_t nextStats = SteadyMicros() + options_.statsIntervalMicros;
  int64_t nextStopCheck = 0;
  int64_t nextPublish = 0;
  int64_t lastPass = 0;
  for (;;) {
    // With a minimum of 2000 and a last pass 500 microseconds ago, this sleeps 1500; with 0 it
    // never sleeps.
    int64_t early = lastPass + options_.minSocketPassMicros - SteadyMicros();
    if (early > 0) std::this_thread::sleep_for(std::chrono::microseconds(early));
    lastPass = SteadyMicros();
    // What Service queued leaves at the start of the next Wait.
    transport_->Wait(1);
    // Waits 0 so that an idle link does not delay the peers.
    if (linkTransport_) linkTransport_->Wait(0);
    int64_t now = SteadyMicros();
    server_->Service(now);
    if (link_) link_->Service(now);
    if (now >= nextStats) {
      // Counted from now, so a stalled loop logs one line rather than catching up on missed ones.
      nextStats = now + options_.statsIntervalMicros;
      LogStats();
    }
    if (now >= nextPublish) {
      nextPublish = now + kPublishIntervalMicros;
      Publish(now, true);
    }
    if (now >= nextStopCheck) {
      nextStopCheck = now + 5000;
      if (stop()) break;
    }
  }
  log_.Info("room service shutting down");
  server_->Shutdown();
  // From here the link is no longer serviced, and the last Publish reports it as unregistered.
  link_.reset();
  if (linkTransport_) linkTransport_->Flush();
  // The grace period is an upper bound: the loop ends sooner once no peers remain.
  int64_t end = SteadyMicros() + options_.shutdownGraceMicros;
  // Keep servicing so the goodbyes and disconnects actually leave.
  while (SteadyMicros() < end && server_->GetStats().peers > 0) {
    transport_->Wait(5);
    server_->Service(SteadyMicros());
    transport_->Flush();
  }
  LogStats();
  Publish(SteadyMicros(), false);
}

}  // namespace net
