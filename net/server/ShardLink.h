#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Log.h"
#include "net/server/RoomServer.h"
#include "net/transport/Transport.h"

namespace net {

struct ShardLinkSettings {
  std::string front;    // the front end's "host:port"
  std::string secret;   // shared with the front end
  std::string shard;    // this relay's name, unique among the front end's shards
  std::string address;  // "host:port" that clients reach this relay at
  int64_t beatMicros = 1'000'000;
  // After a change the directory goes out this soon, not a whole beat later.
  int64_t changeBeatMicros = 50'000;
  int64_t retryMicros = 1'000'000;
};

// A shard's side of its front end: registers (answering the challenge with the shared secret),
// sends its directory every beat and soon after each change, takes the front end's reservations
// into the relay, and registers again after the link drops (a restarted front end rebuilds its
// directory from these beats). Steppable on the relay's own thread, like the relay.
class ShardLink {
 public:
  ShardLink(Transport& transport, RoomServer& server, engine::Log& log, ShardLinkSettings settings);
  ~ShardLink();
  ShardLink(const ShardLink&) = delete;
  ShardLink& operator=(const ShardLink&) = delete;

  void Service(int64_t nowMicros);
  bool Registered() const { return state_ == State::Registered; }
  uint64_t BeatsSent() const { return beats_; }

 private:
  enum class State { Idle, Connecting, Challenged, Registered };
  void OnEvent(TransportEvent& event);
  void OnMessage(Message& message);
  void Beat();
  void Send(const Message& m);

  Transport& transport_;
  RoomServer& server_;
  engine::Log& log_;
  ShardLinkSettings settings_;
  State state_ = State::Idle;
  std::optional<PeerId> peer_;
  int64_t now_ = 0;
  int64_t nextConnect_ = 0;
  int64_t lastBeat_ = 0;
  uint64_t sentVersion_ = 0;
  uint64_t beats_ = 0;
  std::vector<uint8_t> scratch_;
};

}  // namespace net
