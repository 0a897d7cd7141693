/*
 * Keeps one peer's view of the master role and asks for the role to move on when this peer's
 * connection lags or its app goes to the background. CheckLag and StepAside both set asked_, and
 * from then on Decides answers false inside the room. The masterSwitched listener clears the flag,
 * as does a timeout that is only tested in CheckLag, so CheckLag has to be called regularly for an
 * unanswered request to lapse.
 */
#include "game/match/MasterRole.h"

#include <string>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "game/match/RunTimeManager.h"
#include "net/view/NetworkService.h"
#include "net/view/RpcTable.h"

namespace game {

MasterRole::MasterRole(engine::App& app, std::function<void()> connectionLost) : app_(app) {
  if (auto* network = app_.Service<net::NetworkService>()) {
    listener_ = network->masterSwitched.AddListener([this](int32_t) { asked_ = false; });
    lostListener_ = network->disconnected.AddListener(
        [lost = std::move(connectionLost)](net::DisconnectCause, const std::string&) {
          if (lost) lost();
        });
  }
}

MasterRole::~MasterRole() {
  if (auto* network = app_.Service<net::NetworkService>()) {
    network->masterSwitched.RemoveListener(listener_);
    network->disconnected.RemoveListener(lostListener_);
  }
}

bool MasterRole::Connected() const {
  auto* network = app_.Service<net::NetworkService>();
  return network && network->client().IsConnected();
}

bool MasterRole::Decides() const {
  auto* network = app_.Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  return network->client().IsMasterClient() && !asked_;
}

bool MasterRole::FromMaster(const net::RPCInfo& info, const char* call) const {
  auto* network = app_.Service<net::NetworkService>();
  if (!network || !network->client().InRoom()) return true;
  if (info.senderWasMaster) return true;
  app_.log().Warning(std::string("round: ") + call + " from actor " + std::to_string(info.sender) +
                     " ignored: only the master client sends it");
  return false;
}

void MasterRole::CheckLag(bool mayHandOver, RunTimeManager& match) {
  // A request made at 10.0 s still holds at 12.0 s and lapses at the first call after that. The
  // test stands before the early returns, so it also runs when mayHandOver is false.
  if (asked_ && app_.time().time() - askedAt_ > kHandOverWaitSeconds) {
    // The relay never moved the role: this peer is still the master.
    asked_ = false;
  }
  auto* network = app_.Service<net::NetworkService>();
  if (!mayHandOver || asked_ || !network) return;
  auto& client = network->client();
  if (!client.IsMasterClient() || client.RoundTripMs() <= kLagHandOverMs) return;
  if (client.PlayerList().size() < 2) return;
  // A peer whose masterReceivedInRoom names the current room keeps the role however slow it is;
  // StepAside makes no such exception.
  if (auto* room = client.CurrentRoom(); room && match.masterReceivedInRoom == room->name) return;
  app_.log().Info("round: round trip " + std::to_string(client.RoundTripMs()) +
                  " ms; handing the master role over");
  // Set before the switch is requested: a masterSwitched event raised during that call can then
  // still clear it.
  asked_ = true;
  askedAt_ = app_.time().time();
  match.SwitchMasterClient();
}

void MasterRole::StepAside(bool mayHandOver, RunTimeManager& match, bool flush) {
  auto* network = app_.Service<net::NetworkService>();
  if (!mayHandOver || asked_ || !network) return;
  auto& client = network->client();
  // Alone in the room, there is nobody to take the role.
  if (!client.IsMasterClient() || client.PlayerList().size() < 2) return;
  app_.log().Info("round: the app is paused or lost the focus; handing the master role over");
  asked_ = true;
  askedAt_ = app_.time().time();
  match.SwitchMasterClient();
  if (flush) client.Flush();
}

}  // namespace game
