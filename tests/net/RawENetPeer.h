#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"
#include "net/transport/ENetTransport.h"

namespace net::testing {

// A peer spoken for by hand over real UDP. A slow reader has a tiny kernel receive buffer and
// services its socket rarely, so most of what the server sends is lost and waits to be resent.
struct RawENetPeer {
  std::unique_ptr<ENetTransport> transport;
  PeerId peer = 0;
  bool connected = false;
  DisconnectCause cause = DisconnectCause::Count;
  std::string goodbye;

  void Pump(int waitMs = 0) {
    transport->Wait(waitMs);
    TransportEvent ev;
    while (transport->Poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) connected = true;
      if (ev.type == TransportEvent::Type::Disconnected) {
        connected = false;
        cause = ev.cause;
      }
      if (ev.type != TransportEvent::Type::Received) continue;
      std::vector<Message> messages;
      if (!DecodePacket(ev.data, messages)) continue;
      for (const Message& m : messages) {
        if (auto* g = std::get_if<Goodbye>(&m)) goodbye = g->detail;
      }
    }
  }
  void Send(const Message& m) {
    transport->Send(peer, Channel::Reliable, Encode(m));
    transport->Flush();
  }
};

}  // namespace net::testing
