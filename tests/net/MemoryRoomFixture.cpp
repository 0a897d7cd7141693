/*
 * Runs a room server and its clients on the simulated network and records what each client
 * reports. AttachRecorder turns client events into text lines, which tests compare or look up with
 * Saw. The fixture's methods all come down to Step, which moves virtual time and then services the
 * server and the clients, so no test has to wait in real time.
 */
#include "tests/net/MemoryRoomFixture.h"

#include <algorithm>

namespace net::testing {

// Matches a whole line and says nothing about when it came or how often.
bool TestPeer::Saw(const std::string& line) const {
  return std::find(events.begin(), events.end(), line) != events.end();
}

// Gives lines such as "rpc Fine 1 []" for a call of Fine by actor 1 without arguments; several
// arguments are joined by commas.
std::string Describe(const RpcEvent& e) {
  std::string args;
  for (const auto& a : e.args) args += (args.empty() ? "" : ",") + a.ToString();
  return "rpc " + e.operation + " " + std::to_string(e.sender) + " [" + args + "]";
}

// The client must exist already, and since the callbacks keep a reference to the peer, the peer
// must stay at its address while they can run. Calls, creations and destructions go to calls as
// well as to the event list, so their order can be compared between peers without the other lines.
void AttachRecorder(TestPeer& p) {
  auto& ev = p.client->Events();
  ev.connected = [&p] { p.Record("connected"); };
  ev.disconnected = [&p](DisconnectCause cause, const std::string& detail) {
    p.lastCause = cause;
    p.lastDetail = detail;
    p.Record(std::string("disconnected ") + DisconnectCauseName(cause));
  };
  ev.roomCreated = [&p] { p.Record("created"); };
  ev.joined = [&p] { p.Record("joined " + p.client->CurrentRoom()->name); };
  ev.joinFailed = [&p](JoinError reason, const std::string&) {
    p.lastJoinError = reason;
    p.Record(std::string("join failed ") + JoinErrorName(reason));
  };
  ev.leftRoom = [&p] { p.Record("left"); };
  ev.playerEntered = [&p](const PlayerInfo& info) { p.Record("entered " + info.nickname); };
  ev.playerLeft = [&p](const PlayerInfo& info, bool inactive) {
    p.Record("player left " + info.nickname + (inactive ? " inactive" : ""));
  };
  ev.masterSwitched = [&p](int32_t actor) { p.Record("master " + std::to_string(actor)); };
  ev.propertiesChanged = [&p](const ValueMap& changes, int32_t sender) {
    for (const auto& [k, v] : changes) {
      p.Record("property " + k + "=" + v.ToString() + " by " + std::to_string(sender));
    }
  };
  ev.propertiesRefused = [&p](const ValueMap&, const std::string&) {
    p.Record("properties refused");
  };
  ev.rpcReceived = [&p](const RpcEvent& e) {
    p.calls.push_back(Describe(e));
    p.Record(Describe(e));
  };
  ev.instantiated = [&p](const InstantiateEvent& e) {
    std::string line = "instantiate " + e.templateName + " " + std::to_string(e.objectId) +
                       " owner " + std::to_string(e.owner);
    p.calls.push_back(line);
    p.Record(line);
  };
  ev.destroyed = [&p](const DestroyEvent& e) {
    std::string line = "destroy " + std::to_string(e.objectId);
    p.calls.push_back(line);
    p.Record(line);
  };
  ev.ownerChanged = [&p](int32_t id, int32_t owner) {
    p.Record("owner " + std::to_string(id) + " " + std::to_string(owner));
  };
  ev.notice = [&p](const Notice& n) { p.Record(std::string("notice ") + NoticeCodeName(n.code)); };
}

MemoryRoomFixture::MemoryRoomFixture(RoomServerSettings settings) {
  serverTransport_ = network_.Listen("rooms");
  // A seed of 0 is replaced by a fixed one to keep runs repeatable; any other seed is kept.
  if (settings.seed == 0) settings.seed = 7;
  server_ = std::make_unique<RoomServer>(*serverTransport_, log_, settings);
}

TestPeer& MemoryRoomFixture::AddPeer(const std::string& nickname, bool connect) {
  auto peer = std::make_unique<TestPeer>();
  TestPeer& p = *peer;
  p.nickname = nickname;
  p.transport = network_.CreateClient();
  RoomClientSettings settings;
  settings.appVersion = "test";
  settings.nickname = nickname;
  settings.regions = {{"test", "rooms"}};
  p.client = std::make_unique<RoomClient>(*p.transport, log_, settings);
  AttachRecorder(p);
  // Must come before Reconnect, whose steps service only the clients in peers_.
  peers_.push_back(std::move(peer));
  if (connect) Reconnect(p);
  return p;
}

TestPeer& MemoryRoomFixture::AddPlayerInRoom(const std::string& nickname, const std::string& room,
                                             const RoomOptions& options) {
  TestPeer& p = AddPeer(nickname);
  p.client->JoinOrCreateRoom(room, options);
  RunUntil([&p] { return p.client->InRoom(); });
  Settle();  // let the others hear of the newcomer
  return p;
}

void MemoryRoomFixture::Reconnect(TestPeer& p) {
  p.client->Connect("test");
  RunUntil([&p] { return p.client->IsConnectedAndReady(); });
}

// Time moves first, so that packets due by then are handled in this same step, by the server
// before the clients. A peer without a client is skipped.
void MemoryRoomFixture::Step(int64_t micros) {
  network_.Advance(micros);
  server_->Service(network_.NowMicros());
  for (auto& p : peers_) {
    if (p->client) p->client->Service(network_.NowMicros());
  }
}

void MemoryRoomFixture::RunMs(int ms) {
  for (int i = 0; i < ms; ++i) Step(1000);
}

// Covers two send ticks of the server and 5 ms more: a tick of 20 ms would give 45 ms.
void MemoryRoomFixture::Settle() {
  RunMs(2 * static_cast<int>(server_->Settings().sendTickMs) + 5);
}

bool MemoryRoomFixture::RunUntil(const std::function<bool()>& pred, int maxMs) {
  for (int i = 0; i < maxMs; ++i) {
    if (pred()) return true;
    Step(1000);
  }
  // Checks once more, so that a change made by the last step still counts; with maxMs at 0 this is
  // the only check.
  return pred();
}

}  // namespace net::testing
