#pragma once

#include <optional>
#include <string>

#include "engine/http/HttpResponse.h"
#include "game/account/AccountReplies.h"

namespace engine {
class App;
class Log;
class Store;
}  // namespace engine

namespace game {

class PlayerData;

// The signed-in account as the device keeps it: the two session cookies (enciphered), the user
// name, id and way of signing in. No password is ever kept: a session that the backend no longer
// knows means signing in again.
class AccountStore {
 public:
  // The cookie pairs of a sign-in reply: each Set-Cookie header on its own, its name=value pair
  // (the text before the first ";"); a pair whose name holds "remember" goes under
  // Account_Cookie, one whose name holds "ci_session" under Account_Session, both enciphered.
  // Returns how many pairs were kept.
  static int CaptureCookies(const engine::HttpResponse& reply, PlayerData& data);
  // The Cookie header of the session check: the stored ci_session pair, else the remember pair,
  // else none. A value that cannot be deciphered counts as absent.
  static std::optional<std::string> SessionCookie(PlayerData& data, engine::Log& log);
  // After an accepted sign-in: the account's name and id, and "manual" as the way in.
  static void RecordSignIn(engine::Store& store, const LoginResponse::ProfileData& profile);
  // An earlier build kept the user name and password under Acc_Session; it is deleted unread.
  static void DropStoredPassword(engine::Store& store, engine::Log& log);
  // Logout: every account key goes, and the App's cookie jar is emptied, so no later request
  // carries the old session.
  static void Forget(engine::App& app);
};

}  // namespace game
