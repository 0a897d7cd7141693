#pragma once

#include <string>
#include <string_view>

namespace backend {

enum class Engine { Sqlite, Postgres };

// What differs between the two engines, so that every statement and every migration is
// written once. Statements number their parameters PostgreSQL's way ($1, $2, …; one number may
// appear twice); `Statement` turns that into SQLite's ?1, ?2. Schema text may use these words
// in braces, which `Schema` replaces:
//   {id}         a 64-bit key the database assigns (INTEGER PRIMARY KEY AUTOINCREMENT /
//                BIGSERIAL PRIMARY KEY)
//   {bigint}     a 64-bit whole number (INTEGER / BIGINT)
//   {bool}       a truth value (INTEGER holding 0 or 1 / BOOLEAN), with {true} and {false}
//   {timestamp}  a point in time, {now} the current one (Unix seconds / TIMESTAMPTZ)
// Both engines take the same text for the rest: ON CONFLICT (…) DO UPDATE / DO NOTHING with
// `excluded.` (SQLite 3.24), RETURNING (SQLite 3.35), CHECK constraints, foreign keys.
class Dialect {
 public:
  explicit Dialect(Engine engine) : engine_(engine) {}

  Engine GetEngine() const { return engine_; }
  // A statement written with $n placeholders, in this engine's form. Quoted text is kept.
  std::string Statement(std::string_view sql) const;
  // Schema text with the braced words above replaced; throws StoreError on an unknown one.
  std::string Schema(std::string_view sql) const;
  // What opens a transaction that will write: SQLite takes the write lock at once, so two
  // writers queue at the start instead of one failing at its first write.
  const char* BeginWrite() const;
  // Run first inside the migration transaction: programs starting together on one server take
  // turns. SQLite needs nothing beyond BeginWrite's lock.
  const char* LockSchema() const;

 private:
  std::string_view Word(std::string_view name) const;

  Engine engine_;
};

}  // namespace backend
