// Writes a starting corpus for the decoder fuzzer: every message type once with its defaults, and
// the messages that carry a scene tag filled in, so the fuzzer starts from valid messages of the
// current protocol version rather than from random bytes.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "net/protocol/Codec.h"

namespace {

// The fold expands to one emplace_back per index, each building that alternative of the variant in
// place from no arguments.
template <size_t... I>
void AddDefaults(std::vector<net::Message>& out, std::index_sequence<I...>) {
  (out.emplace_back(std::in_place_index<I>), ...);
}

std::vector<net::Message> Samples() {
  std::vector<net::Message> out;
  // The indices come from the size of the variant, so a message type added to it gets a default
  // seed without a change here.
  AddDefaults(out, std::make_index_sequence<std::variant_size_v<net::Message>>{});
  // One number, one string and one map holding a float, so the seeds include nested values.
  net::ValueList args = {net::Value(7), net::Value("x"),
                         net::Value(net::ValueMap{{"k", net::Value(1.5f)}})};
  net::SceneTag map{"RampRush", 4};
  out.emplace_back(
      net::SendRpc{2000001, "Dive", net::RpcMode::AllBufferedViaServer, args, "ragdoll", map});
  out.emplace_back(net::Instantiate{2000002, "Player", {1, 2, 3}, {0, 0, 0, 1}, args, map});
  out.emplace_back(net::StreamData{{{2000001, {1, 2, 3}}, {5, {}}}, map});
  out.emplace_back(
      net::RpcEvent{7, "StartRound", net::RpcMode::AllViaServer, args, 1, 1000, true, map});
  out.emplace_back(
      net::InstantiateEvent{2000002, "Player", {1, 2, 3}, {0, 1, 0, 0}, args, 2, "B", 1, 5, map});
  // 70000 is above 65535, so this tag's number needs more than two bytes, unlike the 4 used in
  // map.
  out.emplace_back(net::StreamEvent{2, {{2000001, {9, 9}}}, {"Qualification", 70000}});
  out.emplace_back(net::ShardHello{net::kProtocolVersion, "host-b/0", "10.0.0.2:5056"});
  // The second entry sets just its first three fields and leaves the rest at their defaults.
  out.emplace_back(net::ShardBeat{
      41, {{"48213", 7, 20, true, true, {{"includeBots", net::Value(true)}}}, {"x", 20, 20}}});
  out.emplace_back(net::ShardProof{std::vector<uint8_t>(32, 0xab)});
  out.emplace_back(net::Redirect{"127.0.0.1:5056", "48213"});
  // A batch holds messages that are already encoded, so each one goes through Encode before the
  // batch itself does.
  out.emplace_back(net::Batch{
      {net::Encode(net::PlayerLeft{3, true}),
       net::Encode(net::RpcEvent{7, "Hit", net::RpcMode::All, args, 3, 1000, false, map}),
       net::Encode(net::TimeReply{5, 6})}});
  // Two messages of the same type with the same scene tag but different senders, next to the mixed
  // batch above.
  out.emplace_back(net::Batch{{net::Encode(net::StreamEvent{2, {{2000001, {9, 9}}}, map}),
                               net::Encode(net::StreamEvent{3, {{3000001, {1}}}, map})}});
  out.emplace_back(net::Goodbye{net::DisconnectCause::TooSlow, "more than 8388608 bytes queued"});
  out.emplace_back(net::Goodbye{net::DisconnectCause::ServerError, "Joined not sent"});
  return out;
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when a seed can't be written and 0 on success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const auto& message : Samples()) {
    auto bytes = net::Encode(message);
    // The sample order is fixed, so a second run overwrites seed-0, seed-1 and so on; binary mode
    // keeps the bytes unchanged on platforms that translate line ends.
    std::ofstream file(dir / ("seed-" + std::to_string(n++)), std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and the write does nothing, so this one
    // test covers both.
    if (!file) {
      std::fprintf(stderr, "cannot write the corpus in %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
