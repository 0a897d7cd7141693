/*
 * Lets a server drop one flooding peer, then renders its statistics as a metrics page and looks
 * for exact lines. Page and expectations use one snapshot of the statistics, so counters that move
 * with each message can still be compared as text.
 */
#include "net/server/RoomMetrics.h"

#include <gtest/gtest.h>

#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {
namespace {

class RoomMetricsTest : public MemoryRoomFixture {};

// The added line break ties the match to the end of a line, so a value of 1 is not found in 12.
bool Has(const std::string& page, const std::string& line) {
  return page.find(line + "\n") != std::string::npos;
}

TEST_F(RoomMetricsTest, PageShowsTheRelaysFiguresAndKicksByCause) {
  AddPlayerInRoom("A", "r");
  AddPlayerInRoom("B", "r");
  TestPeer& flooder = AddPlayerInRoom("C", "r");
  for (int i = 0; i < 500; ++i) flooder.client->Rpc(1, "Spam", RpcMode::All, {});
  ASSERT_TRUE(RunUntil([&] { return !flooder.client->IsConnected(); }));

  RoomServer::Stats stats = server_->GetStats();
  // Shard 1 is passed as down with empty statistics; its line must still appear, with the value 0.
  std::string page = RoomMetricsText({{"0", stats, true}, {"1", {}, false}});
  EXPECT_TRUE(Has(page, "partyrun_rooms_shard_up{shard=\"0\"} 1"));
  EXPECT_TRUE(Has(page, "partyrun_rooms_shard_up{shard=\"1\"} 0"));
  EXPECT_TRUE(Has(page, "partyrun_rooms_players{shard=\"0\"} 2")) << page;
  EXPECT_TRUE(Has(page, "partyrun_rooms_rooms{shard=\"0\"} 1"));
  EXPECT_TRUE(
      Has(page, "partyrun_rooms_kicks_total{shard=\"0\",cause=\"kicked for protocol abuse\"} 1"))
      << page;
  EXPECT_TRUE(Has(page, "partyrun_rooms_kicks_total{shard=\"0\",cause=\"version mismatch\"} 0"));
  EXPECT_TRUE(Has(page, "partyrun_rooms_messages_total{shard=\"0\",direction=\"in\"} " +
                            std::to_string(stats.messagesIn)));
  EXPECT_GE(stats.messagesIn, 400u);  // the burst allowance, then the kick
  EXPECT_TRUE(Has(
      page, "partyrun_rooms_packets_out_total{shard=\"0\"} " + std::to_string(stats.packetsOut)));
  EXPECT_GT(stats.packetsOut, 0u);
  EXPECT_GT(stats.bytesOut, stats.messagesOut);
}

}  // namespace
}  // namespace net::testing
