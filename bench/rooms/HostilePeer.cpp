/*
 * Drives both sides of the load from the calling thread over two client links. The first creates
 * the room, stores calls in it and stays connected while the second cycles through joins and
 * leaves. Neither link has a thread of its own: connection flags change only inside Link::Pump, so
 * each loop here has to keep calling it.
 */
#include "bench/rooms/HostilePeer.h"

#include <chrono>
#include <memory>
#include <thread>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"
#include "net/transport/ENetTransport.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kRoom = "hostile-full";

struct Link {
  std::unique_ptr<ENetTransport> transport;
  PeerId peer = 0;
  bool connected = false;
  bool closed = false;
  // Means something only once closed is set; until then it holds this default.
  DisconnectCause cause = DisconnectCause::Timeout;
  int joined = 0;

  bool Open(const std::string& address, int socketBufferBytes) {
    ENetSettings settings;
    settings.maxPeers = 1;
    settings.socketBufferBytes = socketBufferBytes;
    std::string error;
    transport = ENetTransport::CreateClient(settings, &error);
    if (!transport) return false;
    auto id = transport->Connect(address);
    if (!id) return false;
    peer = *id;
    return true;
  }
  void Pump(int waitMs = 0) {
    transport->Wait(waitMs);
    TransportEvent ev;
    while (transport->Poll(ev)) {
      if (ev.type == TransportEvent::Type::Connected) connected = true;
      if (ev.type == TransportEvent::Type::Disconnected) {
        connected = false;
        closed = true;
        cause = ev.cause;
      }
      if (ev.type != TransportEvent::Type::Received) continue;
      std::vector<Message> messages;
      if (!DecodePacket(ev.data, messages)) continue;
      for (const Message& m : messages) {
        if (std::holds_alternative<Joined>(m)) ++joined;
      }
    }
  }
  // Gives up early when the server closes the link, so a refused connection does not use up the
  // five seconds.
  bool WaitConnected(const std::atomic<bool>& stop) {
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!connected && !closed && !stop && Clock::now() < deadline) Pump(5);
    return connected;
  }
  void Send(const Message& m) {
    transport->Send(peer, Channel::Reliable, Encode(m));
    transport->Flush();
  }
};

bool Fill(const HostileOptions& o, Link& member, const std::atomic<bool>& stop,
          HostileResult& result) {
  if (!member.Open(o.address, 4 * 1024 * 1024) || !member.WaitConnected(stop)) return false;
  // No reply is awaited: the calls below follow on the same reliable channel, so they arrive after
  // the room's creation.
  member.Send(Hello{kProtocolVersion, "", "HostileFiller"});
  member.Send(CreateRoom{kRoom, {}});
  // The default 250 calls go out without a pause. From the 301st on, sleeping 6 ms after each
  // keeps the rate below about 167 a second.
  for (int i = 0; i < o.bufferedCalls && !stop; ++i) {
    SendRpc call{1, "Keep", RpcMode::AllBuffered, {Value(std::string(o.callBytes, 'k'))}, {}, {}};
    auto bytes = Encode(call);
    result.storedBytes += bytes.size();
    member.transport->Send(member.peer, Channel::Reliable, bytes);
    member.Pump();
    // Past the server's message burst, keep under its sustained rate of 200 a second.
    if (i >= 300) std::this_thread::sleep_for(std::chrono::milliseconds(6));
  }
  // Everything acknowledged: the room holds it all.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!stop && member.connected && Clock::now() < deadline &&
         member.transport->QueuedBytes(member.peer) > 0) {
    member.Pump(2);
  }
  return member.connected;
}

}  // namespace

HostileResult RunHostile(const HostileOptions& o, const std::atomic<bool>& stop,
                         std::atomic<bool>& filled) {
  HostileResult result;
  Link member;
  result.filled = Fill(o, member, stop, result);
  // Set even when filling failed, so that whoever waits on the flag is released; result.filled
  // tells the outcome.
  filled = true;
  if (!result.filled) return result;
  // At 80 cycles a second this is 12,500 µs. The lower bound of 1 prevents a division by zero.
  auto period = std::chrono::microseconds(1'000'000 / std::max(1, o.cyclesPerSecond));
  while (!stop) {
    // A new Link for each connection starts with closed and cause reset; the previous one's
    // transport is destroyed with it.
    Link looper;
    // A small kernel buffer: most of what the server sends is lost and waits to be resent.
    if (!looper.Open(o.address, 4096) || !looper.WaitConnected(stop)) break;
    ++result.connections;
    looper.Send(Hello{kProtocolVersion, "", "HostileLooper"});
    auto next = Clock::now();
    auto nextRead = next;
    while (!stop && !looper.closed) {
      auto now = Clock::now();
      if (now >= next) {
        // Advancing from the planned time, not from now, lets a late loop catch up one cycle per
        // pass. Reads below are rescheduled from now, so missed ones are not made up.
        next += period;
        looper.Send(JoinRoom{kRoom});
        looper.Send(LeaveRoom{false});
        ++result.cycles;
      }
      if (now >= nextRead) {
        nextRead = now + std::chrono::milliseconds(o.readEveryMs);
        looper.Pump();
      }
      member.Pump();  // the member stays a good citizen
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A looper ended by stop still has closed false and the default cause, so it counts as no drop
    // at all.
    if (looper.cause == DisconnectCause::TooSlow) {
      ++result.droppedTooSlow;
    } else if (looper.cause == DisconnectCause::ProtocolAbuse) {
      ++result.droppedAbuse;
    } else if (looper.closed) {
      ++result.droppedOther;
    }
  }
  return result;
}

}  // namespace net
