/*
 * Plays a character's jump and dive clips across the room. The movement's jumped and dived
 * callbacks lead to an RPC, whose receiver plays the clip only if the character's owner sent it;
 * without a network view the clip plays directly. Awake sets up both the receivers and the
 * callbacks, so the rest depends on it having run.
 */
#include "game/items/PlayerSound.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "game/player/PlayerMovement.h"
#include "net/view/NetworkView.h"

namespace game {

void PlayerSound::Awake() {
  view_ = GetComponent<net::NetworkView>();
  movement_ = GetComponent<PlayerMovement>();
  if (view_) {
    view_->RegisterRpc("PunJumpSound", *this, &PlayerSound::ReceiveJump);
    view_->RegisterRpc("PunDiveSound", *this, &PlayerSound::ReceiveDive);
  }
  if (movement_) {
    // The callbacks hold a reference that is looked up on each call, so one that outlives this
    // component does nothing.
    auto self = RefTo<PlayerSound>();
    movement_->jumped = [self] {
      if (auto* sound = self.Get()) sound->JumpSound();
    };
    movement_->dived = [self] {
      if (auto* sound = self.Get()) sound->DiveSound();
    };
  }
}

void PlayerSound::Start() {
  if (engine::AudioSource* audio = source.Get()) audio->spatialBlend = Spatial() ? 1.0f : 0.0f;
}

// The player's own character sounds flat (blend 0); bots and other peers' characters are heard
// from their place (blend 1).
bool PlayerSound::Spatial() const {
  bool bot = movement_ && movement_->isBot;
  return bot || (view_ && !view_->IsMine());
}

void PlayerSound::JumpSound() {
  if (view_) {
    view_->RPC("PunJumpSound", net::RpcMode::All);
  } else {
    PunJumpSound();
  }
}

void PlayerSound::DiveSound() {
  if (view_) {
    view_->RPC("PunDiveSound", net::RpcMode::All);
  } else {
    PunDiveSound();
  }
}

void PlayerSound::ReceiveJump(const net::RPCInfo& info) {
  if (view_->SentByOwner(info)) PunJumpSound();
}

void PlayerSound::ReceiveDive(const net::RPCInfo& info) {
  if (view_->SentByOwner(info)) PunDiveSound();
}

void PlayerSound::PunJumpSound() {
  Play(jumpClip);
}

void PlayerSound::PunDiveSound() {
  Play(diveClip);
}

void PlayerSound::Play(const std::string& clip) {
  engine::AudioSource* audio = source.Get();
  if (!audio || clip.empty()) return;
  // A bot is marked after its character first woke, so the blend follows the character now.
  audio->spatialBlend = Spatial() ? 1.0f : 0.0f;
  audio->PlayOneShot(clip);
}

}  // namespace game
