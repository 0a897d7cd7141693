#include "backend/store/AttemptStore.h"

namespace backend {

int64_t AttemptStore::Count(std::string_view scope, std::string_view subject, int64_t since) {
  return database_.Run([&](Connection& c) {
    return c
        .Query(
            "SELECT COUNT(*) FROM auth_attempts WHERE scope = $1 AND subject = $2 "
            "AND attempted_at > $3",
            {scope, subject, since})
        .at(0)
        .Int(0);
  });
}

void AttemptStore::Record(std::string_view scope, std::string_view subject, int64_t now,
                          int64_t forgetBefore) {
  database_.Run([&](Connection& c) {
    // Every attempt of the scope past the window, whoever made it: each row is deleted once,
    // so the table holds about one window's attempts.
    c.Execute("DELETE FROM auth_attempts WHERE scope = $1 AND attempted_at < $2",
              {scope, forgetBefore});
    c.Execute("INSERT INTO auth_attempts (scope, subject, attempted_at) VALUES ($1, $2, $3)",
              {scope, subject, now});
  });
}

void AttemptStore::Clear(std::string_view scope, std::string_view subject) {
  database_.Run([&](Connection& c) {
    c.Execute("DELETE FROM auth_attempts WHERE scope = $1 AND subject = $2", {scope, subject});
  });
}

}  // namespace backend
