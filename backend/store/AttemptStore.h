#pragma once

#include <cstdint>
#include <string_view>

#include "backend/store/Database.h"

namespace backend {

// Attempts that limits count (failed sign-ins per account and per client address, reset mails
// asked for), kept in the database so that every instance over one database counts the same.
// A scope names the kind of attempt, the subject whom it counts against. Times are Unix seconds.
class AttemptStore {
 public:
  // Failed sign-ins, by account id and by client address; reset mails asked for, by account id
  // and by client address.
  static constexpr const char* kAccountSignIn = "signin-account";
  static constexpr const char* kAddressSignIn = "signin-address";
  static constexpr const char* kAccountReset = "reset-account";
  static constexpr const char* kAddressReset = "reset-address";

  explicit AttemptStore(Database& database) : database_(database) {}

  // The attempts of the subject made after `since`.
  int64_t Count(std::string_view scope, std::string_view subject, int64_t since);
  // Records one attempt, and forgets the scope's attempts made before `forgetBefore`.
  void Record(std::string_view scope, std::string_view subject, int64_t now, int64_t forgetBefore);
  void Clear(std::string_view scope, std::string_view subject);

 private:
  Database& database_;
};

}  // namespace backend
