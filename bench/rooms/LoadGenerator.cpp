#include "bench/rooms/LoadGenerator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>
#include <unordered_map>

#include "net/protocol/BatchWriter.h"
#include "net/protocol/Codec.h"
#include "net/server/RoomServerRunner.h"
#include "net/transport/ENetTransport.h"

namespace net {

namespace {

constexpr const char* kOperation = "Load";
constexpr size_t kStateBytes = 40;  // a character's position, rotation and velocity
// Clients of one thread on their way into a room at once. Players arrive over time, not in one
// instant; and a front end holds only so many links (maxPeers), which thousands of clients
// knocking together would exceed, leaving the rest refused.
constexpr int kJoiningAtOnce = 64;
constexpr int kConnectAttempts = 3;

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

using Histogram = LatencyHistogram;

struct Shared {
  const LoadOptions& options;
  std::atomic<uint64_t> ready{0};
  std::atomic<bool> sending{false};
  std::atomic<bool> stop{false};
};

struct Bot {
  PeerId peer = 0;
  int room = 0;
  bool inRoom = false;
  bool joining = false;
  int attempts = 0;
  int32_t actor = 0;
  int64_t nextStream = 0;
  int64_t nextRpc = 0;
  int32_t seq = 0;
};

class Worker {
 public:
  Worker(Shared& shared, int firstRoom, int roomCount) : shared_(shared) {
    ENetSettings settings;
    // Twice over: behind a front end each client holds two links for a moment.
    settings.maxPeers = std::max(1, 2 * roomCount * shared.options.clientsPerRoom);
    std::string error;
    transport_ = ENetTransport::CreateClient(settings, &error);
    for (int r = firstRoom; r < firstRoom + roomCount; ++r) {
      for (int i = 0; i < shared.options.clientsPerRoom; ++i) {
        Bot bot;
        bot.room = r;
        bots_.push_back(bot);
      }
    }
  }

  void Run() {
    if (!transport_) return;
    while (!shared_.stop.load(std::memory_order_relaxed)) {
      ConnectMore();
      transport_->Wait(WaitMs());
      TransportEvent ev;
      while (transport_->Poll(ev)) Handle(ev);
      // Queued sends leave at the start of the next Wait.
      if (shared_.sending.load(std::memory_order_relaxed)) SendDue(SteadyMicros());
    }
  }

  uint64_t sent = 0, rpcSent = 0, streamSent = 0, delivered = 0, rpcDelivered = 0,
           streamDelivered = 0;
  Histogram latency;
  // For RPCs from an in-process server, which shares the clock: sender to server, server to peer.
  Histogram uplink, downlink, streamLatency;

 private:
  // Sleep until the next send is due (a datagram wakes it sooner): a fixed 1 ms wake-up would
  // cost the generator a context switch per thread per millisecond for nothing.
  int WaitMs() const {
    if (!shared_.sending.load(std::memory_order_relaxed) || !phased_) return 1;
    int64_t wait = nextDue_ - SteadyMicros();
    if (wait <= 0) return 0;
    return static_cast<int>(std::min<int64_t>(10, (wait + 999) / 1000));
  }

  void ConnectMore() {
    while (joining_ < kJoiningAtOnce && nextConnect_ < bots_.size()) {
      Connect(nextConnect_++);
    }
  }

  void Connect(size_t at) {
    Bot& bot = bots_[at];
    auto peer = transport_->Connect(shared_.options.address);
    ++bot.attempts;
    if (!peer) return;
    bot.peer = *peer;
    index_[bot.peer] = at;
    if (!bot.joining) ++joining_;
    bot.joining = true;
  }

  void Send(Bot& bot, const Message& m, Channel channel = Channel::Reliable) {
    buffer_.clear();
    EncodeInto(m, buffer_);
    transport_->Send(bot.peer, channel, buffer_);
  }

  void Handle(TransportEvent& ev) {
    auto it = index_.find(ev.peer);
    if (it == index_.end()) return;
    Bot& bot = bots_[it->second];
    if (ev.peer != bot.peer) return;  // the front end's link after a redirect
    if (ev.type == TransportEvent::Type::Connected) {
      Send(bot, Hello{kProtocolVersion, "load", "bot" + std::to_string(ev.peer)});
      return;
    }
    if (ev.type == TransportEvent::Type::Disconnected) {
      if (bot.inRoom) shared_.ready--;
      bot.inRoom = false;
      if (!bot.joining) return;
      // Refused or timed out on the way in: knock again, a few times.
      if (bot.attempts < kConnectAttempts) return Connect(it->second);
      bot.joining = false;
      --joining_;
      return;
    }
    // The relay's send tick gathers what waits for a peer into batches.
    if (!DecodePacket(ev.data, messages_)) return;
    int64_t now = SteadyMicros();
    PeerId link = ev.peer;
    for (Message& m : messages_) {
      HandleMessage(bot, it->second, m, now);
      if (bot.peer != link) return;  // redirected: the rest was the front end's
    }
  }

  void HandleMessage(Bot& bot, size_t at, Message& m, int64_t now) {
    Message* message = &m;
    if (std::holds_alternative<Welcome>(*message)) {
      RoomOptions options;
      options.maxPlayers = static_cast<uint8_t>(shared_.options.clientsPerRoom);
      Send(bot, JoinOrCreate{"load-" + std::to_string(bot.room), options});
    } else if (auto* redirect = std::get_if<Redirect>(&*message)) {
      // A front end with shards: the room lives at the shard it names; ask again there.
      transport_->Disconnect(bot.peer, DisconnectCause::ClientLeft);
      auto peer = transport_->Connect(redirect->address);
      if (!peer) return;
      bot.peer = *peer;
      index_[*peer] = at;
    } else if (std::holds_alternative<JoinFailed>(*message)) {
      // Counted as not ready; its place in the queue of joining clients goes to the next one.
      if (bot.joining) --joining_;
      bot.joining = false;
    } else if (auto* joined = std::get_if<Joined>(&*message)) {
      bot.actor = joined->actor;
      bot.inRoom = true;
      if (bot.joining) --joining_;
      bot.joining = false;
      Send(bot, Instantiate{bot.actor * kObjectIdsPerActor + 1, "Player", {}, {}, {}, {}});
      shared_.ready++;
    } else if (auto* rpc = std::get_if<RpcEvent>(&*message)) {
      if (rpc->operation != kOperation || rpc->args.empty()) return;
      latency.Add(now - rpc->args[0].AsInt());
      uplink.Add(rpc->serverMicros - rpc->args[0].AsInt());
      downlink.Add(now - rpc->serverMicros);
      ++delivered;
      ++rpcDelivered;
    } else if (auto* stream = std::get_if<StreamEvent>(&*message)) {
      for (const auto& entry : stream->entries) {
        if (entry.state.size() < sizeof(int64_t)) continue;
        int64_t sentAt;
        std::memcpy(&sentAt, entry.state.data(), sizeof sentAt);
        latency.Add(now - sentAt);
        streamLatency.Add(now - sentAt);
        ++delivered;
        ++streamDelivered;
      }
    }
  }

  void SendDue(int64_t now) {
    if (shared_.options.idle) return;
    const int64_t streamEvery = 1'000'000 / std::max(1, shared_.options.streamRate);
    const int64_t rpcEvery = 1'000'000 / std::max(1, shared_.options.rpcRate);
    if (!phased_) {
      // Real players' clocks are not in step: spread the first sends evenly over the interval,
      // or every client would fire in the same instant for the whole run.
      phased_ = true;
      std::mt19937 random(static_cast<uint32_t>(bots_.size()));
      for (Bot& bot : bots_) {
        bot.nextStream = now + std::uniform_int_distribution<int64_t>(0, streamEvery)(random);
        bot.nextRpc = now + std::uniform_int_distribution<int64_t>(0, rpcEvery)(random);
      }
    }
    int64_t nextDue = now + streamEvery;
    for (Bot& bot : bots_) {
      if (!bot.inRoom) continue;
      if (shared_.options.streamRate > 0 && now >= bot.nextStream) {
        bot.nextStream += streamEvery;
        if (bot.nextStream < now) bot.nextStream = now + streamEvery;
        // One message reused for every send: only the object and the time stamp change.
        auto& data = std::get<StreamData>(stream_);
        data.entries[0].objectId = bot.actor * kObjectIdsPerActor + 1;
        std::memcpy(data.entries[0].state.data(), &now, sizeof now);
        Send(bot, stream_, Channel::Unreliable);
        ++sent;
        ++streamSent;
      }
      if (shared_.options.rpcRate > 0 && now >= bot.nextRpc) {
        bot.nextRpc += rpcEvery;
        if (bot.nextRpc < now) bot.nextRpc = now + rpcEvery;
        auto& call = std::get<SendRpc>(rpc_);
        call.args[0] = Value(static_cast<int64_t>(now));
        call.args[1] = Value(++bot.seq);
        Send(bot, rpc_);
        ++sent;
        ++rpcSent;
      }
      if (shared_.options.streamRate > 0) nextDue = std::min(nextDue, bot.nextStream);
      if (shared_.options.rpcRate > 0) nextDue = std::min(nextDue, bot.nextRpc);
    }
    nextDue_ = nextDue;
  }

  Shared& shared_;
  std::unique_ptr<ENetTransport> transport_;
  std::vector<Bot> bots_;
  std::unordered_map<PeerId, size_t> index_;
  std::vector<uint8_t> buffer_;
  std::vector<Message> messages_;
  bool phased_ = false;
  int64_t nextDue_ = 0;
  size_t nextConnect_ = 0;
  int joining_ = 0;
  Message stream_ = StreamData{{{0, std::vector<uint8_t>(kStateBytes, 0)}}, {}};
  Message rpc_ =
      SendRpc{1, kOperation, RpcMode::AllViaServer, {Value(int64_t{0}), Value(0)}, {}, {}};
};

}  // namespace

LoadResult RunLoad(const LoadOptions& options, const std::atomic<bool>* abort) {
  Shared shared{options};
  int threads = std::max(1, std::min(options.threads, std::max(1, options.rooms)));
  std::vector<std::unique_ptr<Worker>> workers;
  int assigned = 0;
  for (int t = 0; t < threads; ++t) {
    int count = options.rooms / threads + (t < options.rooms % threads ? 1 : 0);
    workers.push_back(std::make_unique<Worker>(shared, options.firstRoom + assigned, count));
    assigned += count;
  }
  std::vector<std::thread> running;
  for (auto& w : workers) running.emplace_back([&w] { w->Run(); });

  auto aborted = [&] { return abort && abort->load(); };
  const uint64_t total = static_cast<uint64_t>(options.rooms) * options.clientsPerRoom;
  LoadResult result;
  result.clients = total;
  int64_t deadline = SteadyMicros() + int64_t(options.connectTimeoutSeconds) * 1'000'000;
  while (shared.ready.load() < total && SteadyMicros() < deadline && !aborted()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.ready = shared.ready.load();
  result.connectedAll = result.ready == total;
  // Let the last joins' instantiations settle before anything is timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (options.onReady) options.onReady(result.ready);
  double cpuStart = ProcessCpuSeconds();
  shared.sending = true;
  int64_t end = SteadyMicros() + int64_t(options.seconds) * 1'000'000;
  while (SteadyMicros() < end && !aborted()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  shared.sending = false;
  result.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  if (options.onStopped) options.onStopped();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // drain what is still under way
  shared.stop = true;
  for (auto& t : running) t.join();

  Histogram& all = result.latency;
  Histogram& up = result.uplink;
  Histogram& down = result.downlink;
  Histogram streams;
  for (auto& w : workers) {
    result.sent += w->sent;
    result.delivered += w->delivered;
    result.rpcSent += w->rpcSent;
    result.rpcDelivered += w->rpcDelivered;
    result.streamSent += w->streamSent;
    result.streamDelivered += w->streamDelivered;
    all.Merge(w->latency);
    up.Merge(w->uplink);
    down.Merge(w->downlink);
    streams.Merge(w->streamLatency);
  }
  // Every via-server call should reach each member of its room, the sender included.
  uint64_t expected = result.rpcSent * static_cast<uint64_t>(options.clientsPerRoom);
  result.lost = expected > result.rpcDelivered ? expected - result.rpcDelivered : 0;
  result.p50Ms = all.PercentileMs(0.50);
  result.p99Ms = all.PercentileMs(0.99);
  result.maxMs = static_cast<double>(all.MaxMicros()) / 1000.0;
  result.uplinkP50Ms = up.PercentileMs(0.5);
  result.downlinkP50Ms = down.PercentileMs(0.5);
  result.streamP50Ms = streams.PercentileMs(0.5);
  return result;
}

}  // namespace net
