/*
 * Keeps one relay registered with its front end through a small state machine that Service drives.
 * Each call drains transport events, connects when idle and due, and sends a beat when registered
 * and due. A new connection leads to a hello, a challenge answered with a proof, and acceptance; a
 * disconnect returns the link to Idle for another try.
 */
#include "net/server/ShardLink.h"

#include "net/protocol/Codec.h"
#include "net/server/ShardAuth.h"

namespace net {

ShardLink::ShardLink(Transport& transport, RoomServer& server, engine::Log& log,
                     ShardLinkSettings settings)
    : transport_(transport), server_(server), log_(log), settings_(std::move(settings)) {}

ShardLink::~ShardLink() {
  // Uses the transport, which must therefore outlive the link.
  if (peer_) transport_.Disconnect(*peer_, DisconnectCause::ShutDown);
}

void ShardLink::Service(int64_t nowMicros) {
  // Time never runs backwards here, even if a caller passes an older value.
  now_ = std::max(now_, nowMicros);
  TransportEvent event;
  while (transport_.Poll(event)) OnEvent(event);
  if (state_ == State::Idle && now_ >= nextConnect_) {
    peer_ = transport_.Connect(settings_.front);
    if (!peer_) {
      nextConnect_ = now_ + settings_.retryMicros;
      return;
    }
    state_ = State::Connecting;
  }
  if (state_ != State::Registered) return;
  bool changed = server_.DirectoryVersion() != sentVersion_;
  // With the default intervals and a last beat at 10,000,000, a directory change at 10,010,000
  // goes out from 10,050,000 on; with no change the next beat is due at 11,000,000. Changes in
  // between share one beat.
  if (now_ >= lastBeat_ + settings_.beatMicros ||
      (changed && now_ >= lastBeat_ + settings_.changeBeatMicros)) {
    Beat();
  }
}

void ShardLink::Beat() {
  sentVersion_ = server_.DirectoryVersion();
  lastBeat_ = now_;
  ++beats_;
  Send(ShardBeat{static_cast<uint32_t>(server_.PeerCount()), server_.Directory()});
}

void ShardLink::Send(const Message& m) {
  if (!peer_) return;
  scratch_.clear();
  EncodeInto(m, scratch_);
  transport_.Send(*peer_, Channel::Reliable, scratch_);
}

void ShardLink::OnEvent(TransportEvent& event) {
  // Drops events that do not belong to the current connection, such as late ones after peer_ was
  // reset.
  if (!peer_ || event.peer != *peer_) return;
  switch (event.type) {
    case TransportEvent::Type::Connected:
      state_ = State::Challenged;
      Send(ShardHello{kProtocolVersion, settings_.shard, settings_.address});
      return;
    case TransportEvent::Type::Disconnected:
      if (state_ == State::Registered) {
        log_.Warning("shard " + settings_.shard + " lost its front end at " + settings_.front +
                     " (" + DisconnectCauseName(event.cause) + "); registering again");
      }
      peer_.reset();
      state_ = State::Idle;
      // A failed attempt ends here as well, so the retry wait also spaces out connections that are
      // refused.
      nextConnect_ = now_ + settings_.retryMicros;
      return;
    case TransportEvent::Type::Received: {
      std::string error;
      auto message = Decode(event.data, &error);
      if (!message) {
        log_.Warning("shard " + settings_.shard +
                     ": malformed message from the front end: " + error);
        return;
      }
      OnMessage(*message);
      return;
    }
  }
}

void ShardLink::OnMessage(Message& message) {
  if (auto* challenge = std::get_if<ShardChallenge>(&message)) {
    Send(ShardProof{ShardProofFor(settings_.secret, challenge->nonce)});
  } else if (std::holds_alternative<ShardAccepted>(message)) {
    state_ = State::Registered;
    log_.Info("shard " + settings_.shard + " registered with the front end at " + settings_.front +
              " as " + settings_.address);
    // Sent at once so that the front end has the directory without waiting for the next beat.
    Beat();
  } else if (auto* reserve = std::get_if<ShardReserve>(&message)) {
    server_.Reserve(reserve->room);
  } else if (auto* goodbye = std::get_if<Goodbye>(&message)) {
    // Only logged: the state changes when the Disconnected event arrives.
    log_.Warning("front end refused shard " + settings_.shard + ": " + goodbye->detail);
  }
}

}  // namespace net
