/*
 * Ties a room server and several peers to one in-memory network. The constructor sets up the
 * server, then wraps the peer options' hooks, so that each App gets a NetworkService and each tick
 * carries the network and the server along. JoinAll connects nobody itself, so ConnectAll comes
 * first.
 */
#include "tests/support/RoomHarness.h"

namespace testing_support {

RoomHarness::RoomHarness(Options options) : memory_(options.peers.baseSeed) {
  memory_.SetConditions(options.link);
  serverTransport_ = memory_.Listen(kAddress);
  serverLog_ = std::make_unique<engine::Log>(engine::Log::Options{"rooms", false, ""});
  options.server.appVersion = options.appVersion;
  // A seed of 0 counts as unset and is replaced by the peers' base seed.
  if (options.server.seed == 0) options.server.seed = options.peers.baseSeed;
  server_ = std::make_unique<net::RoomServer>(*serverTransport_, *serverLog_, options.server);

  // Copied out before setUp is replaced, since the new hook calls the old one.
  auto userSetUp = options.peers.setUp;
  std::string version = options.appVersion;
  net::NetworkServiceSettings serviceSettings = options.service;
  options.peers.setUp = [this, userSetUp, version, serviceSettings](engine::App& app, int index) {
    net::NetworkServiceSettings settings = serviceSettings;
    settings.client.appVersion = version;
    settings.client.nickname = "player" + std::to_string(index);
    app.AddService(std::make_unique<net::NetworkService>(app, memory_.CreateClient(), settings));
    if (userSetUp) userSetUp(app, index);
  };
  // A test's own hook runs first (answering requests in flight, say).
  options.peers.beforeTick = [this, userBeforeTick = options.peers.beforeTick](int64_t now) {
    if (userBeforeTick) userBeforeTick(now);
    // Advance takes a step, not a time, hence lastMicros_. The network moves before the server is
    // serviced, and both before the peers' frames.
    memory_.Advance(now - lastMicros_);
    lastMicros_ = now;
    server_->Service(now);
  };
  peers_ = std::make_unique<PeerHarness>(std::move(options.peers));
}

RoomHarness::~RoomHarness() {
  // The peers (and their transports) go before the network they live on.
  peers_.reset();
  server_.reset();
  serverTransport_.reset();
}

net::NetworkService& RoomHarness::network(size_t index) {
  return *peers_->app(index).Service<net::NetworkService>();
}

bool RoomHarness::ConnectAll(int maxTicks) {
  for (size_t i = 0; i < size(); ++i) client(i).ConnectTo(kAddress);
  return RunUntil(
      [this] {
        for (size_t i = 0; i < size(); ++i) {
          if (!client(i).IsConnectedAndReady()) return false;
        }
        return true;
      },
      maxTicks);
}

bool RoomHarness::JoinAll(const std::string& room, int maxTicks, int maxPlayers) {
  net::RoomOptions options;
  options.maxPlayers = static_cast<uint8_t>(maxPlayers);
  client(0).CreateRoom(room, options);
  if (!RunUntil([this] { return client(0).InRoom(); }, maxTicks)) return false;
  for (size_t i = 1; i < size(); ++i) {
    client(i).JoinRoom(room);
    // Waiting here before the next join is sent keeps the join order fixed; each peer gets
    // maxTicks afresh.
    if (!RunUntil([this, i] { return client(i).InRoom(); }, maxTicks)) return false;
  }
  return true;
}

}  // namespace testing_support
