/*
 * Tests the simulated network on its own, without a room server. Time is virtual: packets move
 * only when Advance is called, so delays can be checked to the microsecond. Link sets up one
 * connected server and client under chosen conditions; the tests then send from one end, advance
 * the clock and poll the other. They cover latency, order, loss, disconnects, exclusive addresses
 * and the limits on queues and packets.
 */
#include <gtest/gtest.h>

#include "net/transport/MemoryNetwork.h"

namespace net {
namespace {

// One connection between a listening and a connecting transport, each with its own id for the
// other. The network is declared first so that it outlives both transports, and its fixed seed
// makes jitter and loss repeatable.
struct Link {
  MemoryNetwork network{99};
  std::unique_ptr<MemoryTransport> server = network.Listen("srv");
  std::unique_ptr<MemoryTransport> client = network.CreateClient();
  PeerId clientSide = 0;  // the server's id for the client
  PeerId serverSide = 0;  // the client's id for the server

  // Steps 1 ms at a time until both ends have reported the connection, for at most one virtual
  // second. If that fails connected stays false, which is why tests assert it.
  explicit Link(LinkConditions conditions) {
    network.SetConditions(conditions);
    serverSide = *client->Connect("srv");
    for (int i = 0; i < 1000 && (!clientSide || !connected); ++i) {
      network.Advance(1000);
      TransportEvent ev;
      while (server->Poll(ev)) {
        if (ev.type == TransportEvent::Type::Connected) clientSide = ev.peer;
      }
      while (client->Poll(ev)) {
        if (ev.type == TransportEvent::Type::Connected) connected = true;
      }
    }
  }
  // Returns the first byte of each received message and discards other events, a disconnect
  // included. An empty message would make at() throw.
  std::vector<int> Drain(MemoryTransport& t) {
    std::vector<int> got;
    TransportEvent ev;
    while (t.Poll(ev)) {
      if (ev.type == TransportEvent::Type::Received) got.push_back(ev.data.at(0));
    }
    return got;
  }
  bool connected = false;
};

// With 20,000 microseconds one way, nothing may arrive at 19,000 and the byte must be there at
// 20,000. There and back makes 40 ms.
TEST(MemoryNetworkTest, LatencyIsHonouredAndRoundTripMeasured) {
  Link link({20000, 0, 0});
  ASSERT_TRUE(link.connected);
  uint8_t b = 1;
  link.client->Send(link.serverSide, Channel::Reliable, {&b, 1});
  link.network.Advance(19000);
  EXPECT_TRUE(link.Drain(*link.server).empty());
  link.network.Advance(1000);
  EXPECT_EQ(link.Drain(*link.server), std::vector<int>{1});
  EXPECT_EQ(link.client->RoundTripMs(link.serverSide), 40u);
}

struct OrderCase {
  LinkConditions conditions;
  Channel channel;
};

class MemoryOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(MemoryOrderTest, ReliableStaysCompleteAndOrderedUnreliableStaysSequenced) {
  Link link(GetParam().conditions);
  ASSERT_TRUE(link.connected);
  std::vector<int> got;
  // The values 0 to 199 fit in a byte, so each message carries its own position. They leave 500
  // microseconds apart, far less than the 8000 of jitter, so neighbours can overtake each other on
  // the way.
  for (int i = 0; i < 200; ++i) {
    uint8_t b = static_cast<uint8_t>(i);
    link.client->Send(link.serverSide, GetParam().channel, {&b, 1});
    link.network.Advance(500);
    auto part = link.Drain(*link.server);
    got.insert(got.end(), part.begin(), part.end());
  }
  // One more virtual second lets delayed and repeated packets arrive before the result is judged.
  link.network.Advance(1'000'000);
  auto rest = link.Drain(*link.server);
  got.insert(got.end(), rest.begin(), rest.end());
  // Sorted and without equal neighbours together mean strictly rising: nothing out of order and
  // nothing twice.
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end()) << "no duplicates";
  if (GetParam().channel == Channel::Reliable) {
    EXPECT_EQ(got.size(), 200u);
  } else if (GetParam().conditions.lossRate > 0 || GetParam().conditions.jitterMicros > 0) {
    // Jitter alone also costs messages here: on the unreliable channel one that arrives after a
    // newer one is dropped, as delivering it would break the sequence.
    EXPECT_LT(got.size(), 200u) << "loss or reordering drops some";
    EXPECT_GT(got.size(), 50u);
  }
}

INSTANTIATE_TEST_SUITE_P(Conditions, MemoryOrderTest,
                         ::testing::Values(OrderCase{{5000, 0, 0}, Channel::Reliable},
                                           OrderCase{{5000, 8000, 0.2}, Channel::Reliable},
                                           OrderCase{{5000, 8000, 0}, Channel::Unreliable},
                                           OrderCase{{5000, 0, 0.3}, Channel::Unreliable}));

TEST(MemoryNetworkTest, SameSeedSameDelivery) {
  // Each run builds a new Link with the same seed and makes the same calls in the same order, so
  // the same messages must get lost both times.
  auto run = [] {
    Link link({3000, 6000, 0.25});
    std::vector<int> got;
    for (int i = 0; i < 100; ++i) {
      uint8_t b = static_cast<uint8_t>(i);
      link.client->Send(link.serverSide, Channel::Unreliable, {&b, 1});
      link.network.Advance(700);
      for (int v : link.Drain(*link.server)) got.push_back(v);
    }
    return got;
  };
  EXPECT_EQ(run(), run());
}

TEST(MemoryNetworkTest, ConnectingNowhereFails) {
  MemoryNetwork network;
  auto client = network.CreateClient();
  // Connect still returns an id when nobody listens; the failure follows as an event that carries
  // this id.
  PeerId p = *client->Connect("nobody");
  network.Advance(1000);
  TransportEvent ev;
  ASSERT_TRUE(client->Poll(ev));
  EXPECT_EQ(ev.type, TransportEvent::Type::Disconnected);
  EXPECT_EQ(ev.peer, p);
  EXPECT_EQ(ev.cause, DisconnectCause::ConnectFailed);
}

TEST(MemoryNetworkTest, DisconnectArrivesAfterQueuedDataWithItsCause) {
  Link link({1000, 0, 0});
  uint8_t b = 5;
  link.server->Send(link.clientSide, Channel::Reliable, {&b, 1});
  // Disconnect refuses new sends at once but lets what was queued before it arrive first, so the
  // client sees the data and then the cause.
  link.server->Disconnect(link.clientSide, DisconnectCause::ProtocolAbuse);
  EXPECT_FALSE(link.server->Send(link.clientSide, Channel::Reliable, {&b, 1}));
  link.network.Advance(2000);
  std::vector<TransportEvent> events;
  TransportEvent ev;
  while (link.client->Poll(ev)) events.push_back(ev);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, TransportEvent::Type::Received);
  EXPECT_EQ(events[1].type, TransportEvent::Type::Disconnected);
  EXPECT_EQ(events[1].cause, DisconnectCause::ProtocolAbuse);
}

TEST(MemoryNetworkTest, AddressesAreExclusive) {
  MemoryNetwork network;
  auto a = network.Listen("x");
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(network.Listen("x"), nullptr);
  // Destroying the transport gives its address back.
  a.reset();
  EXPECT_NE(network.Listen("x"), nullptr);
}

// A slow reader, a bounded queue and a drop that throws the queue away, as the room server
// needs them of any transport.
TEST(MemoryNetworkTest, ASlowReadersQueueIsCountedBoundedAndFreedByADrop) {
  Link link({1000, 0, 0});
  ASSERT_TRUE(link.connected);
  link.client->SetReceiveRate(10'000);  // 10 bytes a millisecond
  std::vector<uint8_t> block(1000, 7);
  size_t cost = link.server->QueueCost(block.size());
  // The limit is inclusive: three blocks fill it exactly and a fourth is refused, on the
  // unreliable channel as well.
  link.server->SetQueueLimit(3 * cost);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(link.server->SendPacket(link.clientSide,
                                      *link.server->MakePacket(Channel::Reliable, block)),
              SendResult::Sent);
  }
  EXPECT_EQ(link.server->QueuedBytes(link.clientSide), 3 * cost);
  EXPECT_EQ(link.server->SendPacket(link.clientSide,
                                    *link.server->MakePacket(Channel::Unreliable, block)),
            SendResult::QueueFull);
  // The link lets one block through every 100 ms, after the 1 ms of latency.
  link.network.Advance(101'000);
  EXPECT_EQ(link.Drain(*link.client).size(), 1u);
  EXPECT_EQ(link.server->QueuedBytes(link.clientSide), 2 * cost);

  link.server->Drop(link.clientSide, DisconnectCause::TooSlow);
  EXPECT_EQ(link.server->QueuedBytes(link.clientSide), 0u);
  // The two remaining blocks would need only 200 ms, so their absence after 500 ms shows that Drop
  // discarded them, where Disconnect would have delivered them.
  link.network.Advance(500'000);
  std::vector<TransportEvent> events;
  TransportEvent ev;
  while (link.client->Poll(ev)) events.push_back(std::move(ev));
  ASSERT_EQ(events.size(), 1u);  // no more data: only the disconnect, at once
  EXPECT_EQ(events[0].type, TransportEvent::Type::Disconnected);
  EXPECT_EQ(events[0].cause, DisconnectCause::TooSlow);
}

TEST(MemoryNetworkTest, APacketOverTheLimitIsRefusedAsTooLarge) {
  Link link({0, 0, 0});
  ASSERT_TRUE(link.connected);
  link.server->SetMaxPacketBytes(100);
  // Exactly 100 bytes still pass and 101 do not, so the limit itself is allowed.
  std::vector<uint8_t> small(100, 1), large(101, 1);
  EXPECT_EQ(
      link.server->SendPacket(link.clientSide, *link.server->MakePacket(Channel::Reliable, small)),
      SendResult::Sent);
  EXPECT_EQ(
      link.server->SendPacket(link.clientSide, *link.server->MakePacket(Channel::Reliable, large)),
      SendResult::TooLarge);
  EXPECT_EQ(link.server->SendPacket(999, *link.server->MakePacket(Channel::Reliable, small)),
            SendResult::NoPeer);
}

}  // namespace
}  // namespace net
