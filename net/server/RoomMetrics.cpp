/*
 * Renders the figures of the room shards, and on request those of a front end's directory, as one
 * text page of metrics. Each metric family is declared once and then followed by its samples,
 * labelled by shard where there is one per shard. The Gauge and InOut helpers cover the families
 * that share a shape, and the rest are written out in place. Everything is read from the
 * arguments, so the page is only as fresh as the figures passed in.
 */
#include "net/server/RoomMetrics.h"

#include "engine/core/MetricsText.h"

namespace net {

namespace {

using Labels = engine::MetricsText::Labels;

// Callers name Value explicitly because it cannot be deduced from a lambda. The lambda must
// capture nothing, or it would not convert to the function pointer.
template <class Value>
void Gauge(engine::MetricsText& page, const std::string& name, const std::string& help,
           const std::vector<ShardFigures>& shards, Value (*read)(const ShardFigures&)) {
  page.Family(name, "gauge", help);
  for (const auto& s : shards) page.Sample(name, Labels{{"shard", s.shard}}, read(s));
}

// Takes the two counters as member pointers, so one loop serves both messages and bytes and gives
// each shard an "in" and an "out" sample.
void InOut(engine::MetricsText& page, const std::string& name, const std::string& help,
           const std::vector<ShardFigures>& shards, uint64_t RoomServer::Stats::*in,
           uint64_t RoomServer::Stats::*out) {
  page.Family(name, "counter", help);
  for (const auto& s : shards) {
    page.Sample(name, Labels{{"shard", s.shard}, {"direction", "in"}}, s.stats.*in);
    page.Sample(name, Labels{{"shard", s.shard}, {"direction", "out"}}, s.stats.*out);
  }
}

}  // namespace

std::string RoomMetricsText(const std::vector<ShardFigures>& shards,
                            const std::vector<DirectoryFigures>& directory, bool withDirectory) {
  engine::MetricsText page;
  Gauge<uint64_t>(page, "partyrun_rooms_shard_up", "1 while the relay serves, 0 when it stopped",
                  shards, [](const ShardFigures& s) -> uint64_t { return s.up ? 1 : 0; });
  Gauge<uint64_t>(page, "partyrun_rooms_peers", "Connected peers", shards,
                  [](const ShardFigures& s) -> uint64_t { return s.stats.peers; });
  Gauge<uint64_t>(page, "partyrun_rooms_players", "Active players in rooms", shards,
                  [](const ShardFigures& s) -> uint64_t { return s.stats.playersInRooms; });
  Gauge<uint64_t>(page, "partyrun_rooms_rooms", "Open rooms", shards,
                  [](const ShardFigures& s) -> uint64_t { return s.stats.rooms; });
  InOut(page, "partyrun_rooms_messages_total", "Messages received and delivered", shards,
        &RoomServer::Stats::messagesIn, &RoomServer::Stats::messagesOut);
  InOut(page, "partyrun_rooms_bytes_total", "Message bytes received and delivered", shards,
        &RoomServer::Stats::bytesIn, &RoomServer::Stats::bytesOut);
  page.Family("partyrun_rooms_packets_out_total", "counter",
              "Packets the relay sent: lone messages and batches of a send tick");
  for (const auto& s : shards) {
    page.Sample("partyrun_rooms_packets_out_total", Labels{{"shard", s.shard}}, s.stats.packetsOut);
  }
  page.Family("partyrun_rooms_kicks_total", "counter", "Peers dropped by the relay, by cause");
  for (const auto& s : shards) {
    // The array index is the numeric value of the cause, so kicksByCause has to stay in step with
    // DisconnectCause. Causes with a count of zero are written too, which keeps their series
    // present from the start.
    for (size_t c = 0; c < s.stats.kicksByCause.size(); ++c) {
      const char* cause = DisconnectCauseName(static_cast<DisconnectCause>(c));
      page.Sample("partyrun_rooms_kicks_total", Labels{{"shard", s.shard}, {"cause", cause}},
                  s.stats.kicksByCause[c]);
    }
  }
  Gauge<uint64_t>(page, "partyrun_rooms_shard_registered",
                  "1 while a shard is registered with its front end", shards,
                  [](const ShardFigures& s) -> uint64_t { return s.registered ? 1 : 0; });
  // The flag, not an empty list, decides whether the directory families appear: a front end with
  // no shards still reports a shard count of 0.
  if (!withDirectory) return page.Text();
  page.Family("partyrun_rooms_directory_shards", "gauge", "Shards registered with the front end");
  page.Sample("partyrun_rooms_directory_shards", {}, uint64_t{directory.size()});
  // These figures come from the directory argument rather than from the shards' own stats, so they
  // can differ from the room gauge above.
  page.Family("partyrun_rooms_directory_rooms", "gauge", "Rooms by shard, as their beats tell");
  for (const auto& d : directory) {
    page.Sample("partyrun_rooms_directory_rooms", Labels{{"shard", d.shard}}, uint64_t{d.rooms});
  }
  page.Family("partyrun_rooms_directory_players", "gauge",
              "Players in rooms by shard, as their beats tell");
  for (const auto& d : directory) {
    page.Sample("partyrun_rooms_directory_players", Labels{{"shard", d.shard}},
                uint64_t{d.players});
  }
  return page.Text();
}

}  // namespace net
