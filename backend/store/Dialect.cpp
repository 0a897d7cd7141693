/*
 * Turns SQL written once into the form that SQLite or PostgreSQL takes. Statement rewrites
 * parameter marks, Schema replaces braced words by way of Word, and the other two methods pick a
 * fixed command by engine.
 */
#include "backend/store/Dialect.h"

#include "backend/store/StoreError.h"

namespace backend {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string Dialect::Statement(std::string_view sql) const {
  if (engine_ == Engine::Postgres) return std::string(sql);
  std::string out;
  out.reserve(sql.size());
  char quote = 0;  // inside '…' or "…": copied as it stands
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (quote) {
      // A doubled quote inside a literal, as in 'it''s', closes and at once reopens it, so the
      // rest is still copied untouched.
      if (c == quote) quote = 0;
      out += c;
      continue;
    }
    if (c == '\'' || c == '"') quote = c;
    // Only the sign changes and the number stays, so "a = $1 OR b = $1" becomes "a = ?1 OR b = ?1"
    // and still binds one value. A $ without a digit after it is kept.
    if (c == '$' && i + 1 < sql.size() && IsDigit(sql[i + 1])) c = '?';
    out += c;
  }
  return out;
}

std::string_view Dialect::Word(std::string_view name) const {
  bool sqlite = engine_ == Engine::Sqlite;
  if (name == "id") return sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY";
  if (name == "bigint") return sqlite ? "INTEGER" : "BIGINT";
  if (name == "bool") return sqlite ? "INTEGER" : "BOOLEAN";
  if (name == "true") return sqlite ? "1" : "TRUE";
  if (name == "false") return sqlite ? "0" : "FALSE";
  if (name == "timestamp") return sqlite ? "INTEGER" : "TIMESTAMPTZ";
  if (name == "now") return sqlite ? "(strftime('%s','now'))" : "now()";
  throw StoreError("unknown schema word {" + std::string(name) + "}");
}

std::string Dialect::Schema(std::string_view sql) const {
  std::string out;
  out.reserve(sql.size());
  size_t at = 0;
  while (at < sql.size()) {
    size_t open = sql.find('{', at);
    if (open == std::string_view::npos) break;
    size_t close = sql.find('}', open);
    if (close == std::string_view::npos) throw StoreError("unclosed { in schema text");
    out.append(sql.substr(at, open - at));
    // In "a {bigint}" the braces are at 2 and 9, so the six characters from 3 on are looked up and
    // the scan goes on at 10.
    out.append(Word(sql.substr(open + 1, close - open - 1)));
    at = close + 1;
  }
  out.append(sql.substr(at));
  return out;
}

const char* Dialect::BeginWrite() const {
  return engine_ == Engine::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN";
}

// The PostgreSQL lock is released when its transaction ends, so it has to be taken inside the
// migration transaction.
const char* Dialect::LockSchema() const {
  // One fixed lock id for this schema.
  return engine_ == Engine::Sqlite ? "" : "SELECT pg_advisory_xact_lock(7291044)";
}

}  // namespace backend
