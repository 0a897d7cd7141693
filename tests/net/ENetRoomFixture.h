/*
 * Gives tests a room server and clients that talk over loopback UDP, all driven from the test's
 * own thread. SetUp opens the server on a free port, and AddPeer and AddPlayerInRoom create
 * clients that connect to it. Nothing moves unless Step is called, so RunUntil and RunFor are
 * loops around it. Derived fixtures change the two settings members in their constructors, before
 * SetUp reads them.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/transport/ENetTransport.h"
#include "tests/net/MemoryRoomFixture.h"

namespace net::testing {

// The same server and client code over real UDP on loopback. The server binds port 0, so
// parallel test runs never collide. Waits are bounded by a generous deadline, never asserted.
class ENetRoomFixture : public ::testing::Test {
 protected:
  // What a test changes of the defaults before SetUp starts the server.
  ENetSettings enetSettings_ = [] {
    ENetSettings s;
    s.maxPeers = 16;
    return s;
  }();
  RoomServerSettings serverSettings_ = [] {
    RoomServerSettings s;
    s.seed = 3;
    return s;
  }();

  void SetUp() override {
    std::string error;
    serverTransport_ = ENetTransport::Listen("127.0.0.1", 0, enetSettings_, &error);
    ASSERT_NE(serverTransport_, nullptr) << error;
    server_ = std::make_unique<RoomServer>(*serverTransport_, log_, serverSettings_);
    // Port 0 let the system choose, so the real port is known only now and has to be read back.
    address_ = "127.0.0.1:" + std::to_string(serverTransport_->Port());
  }

  static int64_t Now() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  }

  // Network input is taken in first, then the server handles it, then its output is flushed, so
  // that a reply can leave within the same step. The short sleep keeps the waiting loops from
  // using a whole core.
  void Step() {
    int64_t now = Now();
    serverTransport_->Wait(0);
    server_->Service(now);
    serverTransport_->Flush();
    for (auto& p : peers_) {
      if (!p->client) continue;
      p->client->Service(now);
      p->client->Flush();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }

  // The predicate is tested before the first step and after each one, so it may do work of its
  // own, such as pumping a raw peer. False means that 10 seconds went by.
  bool RunUntil(const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Step();
    }
    return true;
  }

  void RunFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) Step();
  }

  TestPeer& AddPeer(const std::string& nickname) {
    auto peer = std::make_unique<TestPeer>();
    TestPeer& p = *peer;
    p.nickname = nickname;
    std::string error;
    transports_.push_back(ENetTransport::CreateClient({}, &error));
    RoomClientSettings settings;
    settings.appVersion = "test";
    settings.nickname = nickname;
    settings.regions = {{"local", address_}};
    p.client = std::make_unique<RoomClient>(*transports_.back(), log_, settings);
    AttachRecorder(p);
    // The peer must be in peers_ before RunUntil, because Step services only the clients it finds
    // there; otherwise the connection would not progress.
    peers_.push_back(std::move(peer));
    p.client->Connect("local");
    EXPECT_TRUE(RunUntil([&] { return p.client->IsConnectedAndReady(); })) << nickname;
    return p;
  }

  TestPeer& AddPlayerInRoom(const std::string& nickname, const std::string& room) {
    TestPeer& p = AddPeer(nickname);
    p.client->JoinOrCreateRoom(room, {});
    EXPECT_TRUE(RunUntil([&] { return p.client->InRoom(); })) << nickname;
    // Everyone already inside hears of the newcomer before the test goes on.
    for (auto& other : peers_) {
      if (other.get() == &p || !other->client || !other->client->InRoom()) continue;
      if (other->client->CurrentRoom()->name != room) continue;
      RunUntil([&] { return other->client->FindPlayer(p.client->LocalActor()) != nullptr; });
    }
    return p;
  }

  // The order of these members matters: they are destroyed from the last to the first, so clients
  // go before the transports they use, and the server before its transport and the log.
  engine::Log log_{engine::Log::Options{"enet-test", false, ""}};
  std::unique_ptr<ENetTransport> serverTransport_;
  std::unique_ptr<RoomServer> server_;
  std::string address_;
  std::vector<std::unique_ptr<ENetTransport>> transports_;
  std::vector<std::unique_ptr<TestPeer>> peers_;
};

}  // namespace net::testing
