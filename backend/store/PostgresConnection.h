#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "backend/store/Connection.h"

struct pg_conn;
struct pg_result;

namespace backend {

// One libpq connection. Each statement is prepared once on the server; values go as
// parameters (numbers and truth values in text form, text with its length so it needs no
// terminating NUL). Stateless between requests, so instances scale out behind a load balancer.
class PostgresConnection : public Connection {
 public:
  // url: postgres:// or postgresql:// connection URI. Throws StoreError.
  explicit PostgresConnection(const std::string& url);
  ~PostgresConnection() override;

  const Dialect& SqlDialect() const override { return dialect_; }
  Rows Query(std::string_view sql, std::span<const Value> values) override;
  int64_t Execute(std::string_view sql, std::span<const Value> values) override;
  void RunScript(std::string_view script) override;
  bool Broken() const override;

  using Connection::Execute;
  using Connection::Query;

 private:
  struct ResultDeleter {
    void operator()(pg_result* result) const;
  };
  using Result = std::unique_ptr<pg_result, ResultDeleter>;

  Result Run(std::string_view sql, std::span<const Value> values);
  const std::string& Prepare(std::string_view sql);
  void Check(const Result& result);

  Dialect dialect_{Engine::Postgres};
  pg_conn* conn_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> its name
};

}  // namespace backend
