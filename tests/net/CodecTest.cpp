/*
 * Checks the binary message format in both directions: messages are encoded, decoded and compared,
 * and hand-written bytes that break a rule must be refused with a fitting error. One sample of
 * each message type feeds both the round-trip and the truncation test. The later tests work on
 * packets, which hold either one bare message or a batch of several; a small sender loop packs
 * messages through BatchWriter, and DecodePacket opens them again. The type index ties it
 * together, being both the position in the Message variant and the first byte written.
 */
#include <gtest/gtest.h>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/ByteWriter.h"
#include "net/protocol/Codec.h"

namespace net {
namespace {

// Includes the values that are easily lost: a negative number, one beyond 32 bits, text outside
// ASCII, an empty string in a list, a nested map and a key with no value. The keys are listed
// unsorted, yet Decode refuses unordered ones, so a round trip also shows that Encode writes them
// in order.
ValueMap SampleMap() {
  ValueMap inner{{"deep", Value(int64_t{-5})}};
  return ValueMap{{"b", Value(true)},
                  {"i", Value(int32_t{-123456})},
                  {"l", Value(int64_t{1} << 40)},
                  {"f", Value(1.5f)},
                  {"d", Value(-2.25)},
                  {"s", Value("héllo")},
                  {"v", Value(Vec3{1, 2, 3})},
                  {"q", Value(Quat{0, 0.7f, 0, 0.7f})},
                  {"ia", Value(std::vector<int32_t>{1, -2, 3})},
                  {"sa", Value(std::vector<std::string>{"a", "", "c"})},
                  {"m", Value(inner)},
                  {"none", Value()}};
}

// One populated sample of every message type, in type order.
std::vector<Message> Samples() {
  // These options go into CreateRoom, JoinOrCreate and Joined alike. In the list below, a new
  // message type needs its sample at the same position as in the Message variant, or the index
  // check in the round-trip test fails.
  RoomOptions options;
  options.maxPlayers = 20;
  options.visible = false;
  options.keepObjects = true;
  options.playerTtlMs = 3000;
  options.properties = SampleMap();
  ValueList args = {Value(7), Value("x"), Value(SampleMap())};
  return {
      Hello{kProtocolVersion, "1.2.3", "Nick"},
      LobbyStatsRequest{},
      RoomListRequest{},
      CreateRoom{"12345", options},
      JoinRoom{"12345"},
      JoinRandom{{{"includeBots", Value(true)}}, 20},
      JoinOrCreate{"Cup12", options},
      Rejoin{"r", 3, 0xfeedfacecafebeefull},
      LeaveRoom{true},
      SetProperties{SampleMap(), {{"round", Value(1)}}},
      SetMaster{4},
      SendRpc{2000001, "PunDive", RpcMode::AllBufferedViaServer, args, "ragdoll", {"Map2", 4}},
      Instantiate{2000002, "Player", {1, 2, 3}, {0, 0, 0, 1}, args, {"Map2", 4}},
      Destroy{2000002},
      StreamData{{{2000001, {1, 2, 3}}, {5, {}}}, {"Map2", 300}},
      TimeRequest{-99},
      Welcome{123456789, "asia", 10, 2},
      Goodbye{DisconnectCause::ProtocolAbuse, "flooding"},
      LobbyStats{5000, 250},
      RoomList{{{"a", 3, 20, true}, {"b", 20, 20, false}}},
      Joined{true, false, "r", options, 1, 42, 1, {{1, "A", true}, {2, "B", false}}},
      JoinFailed{JoinError::Full, "r"},
      Left{},
      PlayerEntered{{2, "B", true}, true},
      PlayerLeft{2, true},
      MasterChanged{3},
      PropertiesChanged{SampleMap(), 2},
      PropertiesRefused{SampleMap(), "expected values do not match"},
      RpcEvent{7, "StartRound", RpcMode::AllViaServer, args, 1, 1000, true, {"Map2", 4}},
      InstantiateEvent{2000002, "Player", {1, 2, 3}, {0, 1, 0, 0}, args, 2, "B", 1, 5, {"Map2", 4}},
      DestroyEvent{2000002, 1},
      OwnerChanged{2000002, 1},
      StreamEvent{2, {{2000001, {9, 9}}}, {"Qualification", 7}},
      TimeReply{-99, 1234},
      Notice{NoticeCode::NotMaster, "x"},
      ShardHello{kProtocolVersion, "host-b/1", "10.0.0.2:5057"},
      ShardProof{std::vector<uint8_t>(32, 7)},
      ShardBeat{12, {{"12345", 3, 20, true, true, SampleMap()}, {"x", 20, 20, false, false, {}}}},
      ShardChallenge{std::vector<uint8_t>(32, 9)},
      ShardAccepted{},
      ShardReserve{"12345"},
      Redirect{"127.0.0.1:5056", "12345"},
      Batch{{Encode(Left{}), Encode(TimeReply{1, 2})}}};
}

TEST(CodecTest, EveryMessageTypeRoundTrips) {
  auto samples = Samples();
  // A type added to the variant without a sample stops the test here.
  ASSERT_EQ(samples.size(), std::variant_size_v<Message>);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_EQ(samples[i].index(), i);
    auto bytes = Encode(samples[i]);
    EXPECT_EQ(bytes[0], i);
    std::string error;
    auto decoded = Decode(bytes, &error);
    ASSERT_TRUE(decoded) << MessageName(samples[i]) << ": " << error;
    // Comparing the bytes covers each field that was written and needs no equality operator on
    // messages.
    EXPECT_EQ(Encode(*decoded), bytes) << MessageName(samples[i]);
  }
}

TEST(CodecTest, ValuesKeepTypeAndContent) {
  ValueMap m = SampleMap();
  // PropertiesChanged only serves to carry the map through the codec.
  auto decoded = Decode(Encode(PropertiesChanged{m, 1}));
  ASSERT_TRUE(decoded);
  const auto& got = std::get<PropertiesChanged>(*decoded).changes;
  EXPECT_EQ(got, m);
  EXPECT_EQ(got.at("i").Type(), ValueType::Int32);
  EXPECT_EQ(got.at("l").Type(), ValueType::Int64);
  EXPECT_EQ(got.at("f").Type(), ValueType::Float);
  EXPECT_EQ(*got.at("s").Get<std::string>(), "héllo");
  EXPECT_EQ(got.at("m").GetMap()->at("deep"), Value(int64_t{-5}));
  EXPECT_FALSE(got.at("i") == Value(int64_t{-123456})) << "int32 and int64 are distinct";
}

TEST(CodecTest, EveryTruncationFailsCleanly) {
  for (const auto& sample : Samples()) {
    auto bytes = Encode(sample);
    // Runs from the empty prefix to one byte short of the whole message.
    for (size_t n = 0; n < bytes.size(); ++n) {
      std::span<const uint8_t> prefix(bytes.data(), n);
      auto decoded = Decode(prefix);
      // A shorter prefix may still be a valid message only for types with an empty tail.
      if (decoded) {
        // A Decode that read past the prefix could rebuild the full message, and then the two
        // encodings would match.
        EXPECT_NE(Encode(*decoded), bytes) << MessageName(sample) << " at " << n;
      }
    }
  }
}

struct BadCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* error;
};

// Takes ints so that the cases can write 200 or 0xff without casts; each must fit in a byte. The
// braces select the iterator-range constructor, since pointers to int cannot be byte elements.
std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  return {b.begin(), b.end()};
}

// Writes an RpcEvent by hand whose single argument is a chain of maps, each holding the next under
// "k". The type byte is looked up from the variant, so it stays right when message types move.
std::vector<uint8_t> DeepMap(int depth) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(Message(RpcEvent{}).index())};
  ByteWriter w(out);
  w.VarS(1);
  w.String("op");
  w.U8(0);
  w.VarU(1);
  for (int i = 0; i < depth; ++i) {
    w.U8(static_cast<uint8_t>(ValueType::Map));
    w.VarU(1);
    w.String("k");
  }
  // The innermost value is a type byte of 0, which has no content after it.
  w.U8(0);
  // The remaining fields must be complete, or even a permitted depth would be refused for missing
  // bytes.
  w.VarS(1);
  w.VarS(0);
  w.U8(0);       // senderWasMaster
  w.String("");  // scene: name
  w.VarU(0);     // and generation
  return out;
}

TEST(CodecTest, MalformedInputIsRefusedWithACause) {
  // The first byte is the type index, so these literals must change if types are reordered: 4 is
  // JoinRoom, 8 LeaveRoom, 9 SetProperties, 10 SetMaster and 17 Goodbye. JoinRoom announces 127
  // bytes of text and has none. Numbers come in groups of 7 bits, so 64 bits need at most ten
  // bytes and the huge one has eleven. The int32 case spells 0x1fffffffe, and 0x81 0x00 spends two
  // bytes on a 1. Such unacceptable numbers are reported as "truncated" too.
  std::vector<BadCase> cases = {
      {"empty", {}, "empty message"},
      {"unknown type", Bytes({200}), "unknown message type"},
      {"trailing",
       [] {
         auto b = Encode(SetMaster{1});
         // Decode must use up its whole input, not just find a message at the front.
         b.push_back(0);
         return b;
       }(),
       "trailing bytes"},
      {"bad bool", Bytes({8, 2}), "bad bool"},
      {"enum out of range", Bytes({17, 99, 0}), "enum out of range"},
      {"count beyond the message", Bytes({4, 0x7f}), "truncated"},
      {"huge varint", Bytes({10, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 1}),
       "truncated"},
      {"int32 out of range", Bytes({10, 0xfe, 0xff, 0xff, 0xff, 0x1f}), "truncated"},
      {"unknown value type",
       [] {
         // One entry: key length 1, the key, then 77 as its type. The closing 0 is the empty
         // second map of SetProperties.
         std::vector<uint8_t> b = {9, 1, 1, 'k', 77, 0};
         return b;
       }(),
       "unknown value type"},
      {"duplicate key", Bytes({9, 2, 1, 'k', 0, 1, 'k', 0, 0}), "duplicate or unordered key"},
      {"unordered keys", Bytes({9, 2, 1, 'k', 0, 1, 'a', 0, 0}), "duplicate or unordered key"},
      {"overlong varint", Bytes({10, 0x81, 0x00}), "truncated"},
      {"too deep", DeepMap(kMaxValueDepth + 1), "nested too deep"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Decode(c.bytes, &error)) << c.name;
    // Looks for a part of the text, so the error may say more than the expected cause.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": got '" << error << "'";
  }
  // Together with the "too deep" case this pins the limit from both sides.
  EXPECT_TRUE(Decode(DeepMap(kMaxValueDepth))) << "the maximum depth itself is fine";
}

TEST(CodecTest, ValueReadersFallBack) {
  EXPECT_EQ(Value(int32_t{3}).AsInt(), 3);
  EXPECT_EQ(Value(int64_t{3}).AsInt(), 3);
  // A value of another type gives the caller's fallback; the text is not parsed, nor is the bool
  // below turned into a string.
  EXPECT_EQ(Value("x").AsInt(9), 9);
  EXPECT_DOUBLE_EQ(Value(1.5f).AsNumber(), 1.5);
  EXPECT_EQ(Value(true).AsString("no"), "no");
  EXPECT_TRUE(Value().IsNone());
  EXPECT_EQ(Value(std::vector<int32_t>{1, 2}).ToString(), "[1,2]");
}

}  // namespace
}  // namespace net

namespace net {
namespace {

// Acts as a sender would: fills the batch until the next message no longer fits, then flushes. A
// flush emits nothing for an empty batch, the bare bytes for one message and a wrapped batch for
// more. The bytes are copied out before Clear resets the writer.
std::vector<std::vector<uint8_t>> Packets(BatchWriter& batch,
                                          const std::vector<std::vector<uint8_t>>& messages) {
  std::vector<std::vector<uint8_t>> out;
  auto flush = [&] {
    if (batch.Count() == 1) out.emplace_back(batch.Only().begin(), batch.Only().end());
    if (batch.Count() > 1) {
      out.emplace_back();
      batch.Take(out.back());
    }
    batch.Clear();
  };
  for (const auto& m : messages) {
    if (batch.TooLargeToShare(m.size())) {
      // What is already waiting must go out first, or the large message would overtake it.
      flush();
      out.push_back(m);
      continue;
    }
    if (!batch.Fits(m.size())) flush();
    batch.Add(m);
  }
  // Sends what the last round of the loop left in the batch.
  flush();
  return out;
}

// Messages of every size go into packets no larger than the limit (but for one too large to
// share), and opening the packets gives back every message in order.
TEST(BatchTest, PacketsHoldEveryMessageInOrderWithinTheLimit) {
  std::vector<std::vector<uint8_t>> messages;
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) {
    std::string op = "Op" + std::to_string(i);
    // Padding runs from 0 to 299, and every 50th message gets 2000 more: i = 50 gives 1850 % 300 +
    // 2000 = 2050. So four of the 200 exceed the limit of 1200 by themselves.
    size_t pad = static_cast<size_t>((i * 37) % 300) + (i % 50 == 0 ? 2000 : 0);
    messages.push_back(
        Encode(RpcEvent{i, op, RpcMode::All, {Value(std::string(pad, 'x'))}, 1, 2, false, {}}));
    names.push_back(op);
  }
  BatchWriter batch(1200);
  auto packets = Packets(batch, messages);
  // 200 / 3 is 66 in whole numbers, so at least four messages must share a packet on average.
  EXPECT_LT(packets.size(), messages.size() / 3);
  std::vector<std::string> opened;
  for (const auto& packet : packets) {
    std::vector<Message> out;
    std::string error;
    ASSERT_TRUE(DecodePacket(packet, out, &error)) << error;
    if (packet.size() > 1200) {
      EXPECT_EQ(out.size(), 1u) << "only a message too large to share passes the limit";
    }
    for (const auto& m : out) opened.push_back(std::get<RpcEvent>(m).operation);
  }
  EXPECT_EQ(opened, names);
}

TEST(BatchTest, BadBatchesAreRefusedWithACause) {
  struct Case {
    const char* name;
    Batch batch;
    const char* error;
  };
  std::vector<uint8_t> truncated = Encode(TimeReply{1, 2});
  // One byte short, so the message fails inside an otherwise well-formed batch.
  truncated.pop_back();
  const Case cases[] = {
      {"empty", Batch{}, "no messages"},
      {"nested", Batch{{Encode(Left{}), Encode(Batch{{Encode(Left{})}})}}, "batch inside"},
      {"malformed inner", Batch{{Encode(Left{}), truncated}}, "in a batch"},
  };
  for (const auto& c : cases) {
    std::vector<Message> out;
    std::string error;
    EXPECT_FALSE(DecodePacket(Encode(c.batch), out, &error)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    // A batch opens whole or not at all: the valid Left ahead of the bad message must not be
    // handed out either.
    EXPECT_TRUE(out.empty()) << c.name;
  }
  std::vector<Message> out;
  ASSERT_TRUE(DecodePacket(Encode(Left{}), out));
  EXPECT_EQ(out.size(), 1u) << "a lone message opens as itself";
}

}  // namespace
}  // namespace net
