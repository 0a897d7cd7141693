/*
 * Manages what the device remembers about a signed-in account. CaptureCookies saves the session
 * cookies from a reply and SessionCookie reads one back; RecordSignIn saves who signed in, and
 * Forget erases all of it. The functions keep no state of their own and work on the stores passed
 * in.
 */
#include "game/account/AccountStore.h"

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Store.h"
#include "game/account/backend/AccountKeys.h"
#include "game/account/backend/BackendClient.h"
#include "game/account/backend/PlayerData.h"

namespace game {

namespace {

std::string Trim(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  // Cannot fail here, since a non-blank character was found above. For " a b " begin is 1 and end
  // is 3, giving "a b".
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

int AccountStore::CaptureCookies(const engine::HttpResponse& reply, PlayerData& data) {
  int kept = 0;
  for (const std::string& header : reply.HeaderValues("Set-Cookie")) {
    // Attributes after the first semicolon are dropped: "ci_session=abc; Path=/" becomes
    // "ci_session=abc". Without a semicolon the whole header is kept.
    std::string pair = Trim(std::string_view(header).substr(0, header.find(';')));
    size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    std::string name = pair.substr(0, equals);
    const char* key = nullptr;
    if (name.find("ci_session") != std::string::npos) {
      key = AccountKeys::kAccountSession;
    } else if (name.find("remember") != std::string::npos) {
      key = AccountKeys::kAccountCookie;
    }
    if (!key) continue;
    // Stores the whole name=value pair. When two cookies match the same key, the later one
    // replaces the earlier, yet both are counted.
    data.SetString(key, pair);
    ++kept;
  }
  return kept;
}

std::optional<std::string> AccountStore::SessionCookie(PlayerData& data, engine::Log& log) {
  // The session cookie comes first; the remember cookie is read just when no session is stored.
  if (auto session = data.ReadStored(AccountKeys::kAccountSession, log)) return session;
  return data.ReadStored(AccountKeys::kAccountCookie, log);
}

void AccountStore::RecordSignIn(engine::Store& store, const LoginResponse::ProfileData& profile) {
  store.SetString(AccountKeys::kAccountUsername, profile.username);
  store.SetInt(AccountKeys::kAccountId, profile.user_id);
  store.SetString(AccountKeys::kLoginType, AccountKeys::kLoginManual);
}

void AccountStore::DropStoredPassword(engine::Store& store, engine::Log& log) {
  if (!store.HasKey(AccountKeys::kAccSession)) return;
  store.DeleteKey(AccountKeys::kAccSession);
  // The warning names the key but leaves out the value.
  log.Warning(std::string("local store: \"") + AccountKeys::kAccSession +
              "\" held a password; deleted");
}

void AccountStore::Forget(engine::App& app) {
  auto& store = app.store();
  for (const char* key :
       {AccountKeys::kAccountCookie, AccountKeys::kAccountSession, AccountKeys::kAccSession,
        AccountKeys::kAccountUsername, AccountKeys::kAccountId, AccountKeys::kLoginType}) {
    store.DeleteKey(key);
  }
  // The HTTP client holds cookies of its own, so deleting the stored keys alone would not end the
  // session there.
  BackendClient::Of(app).Http().ClearCookies();
}

}  // namespace game
