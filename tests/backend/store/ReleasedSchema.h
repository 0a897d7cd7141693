#pragma once

namespace backend::testing {

// The schema statements of the first release, as its program ran them: the table of applied
// steps, then step 1, in each engine's dialect.
extern const char* const kReleasedSqliteMigrations;
extern const char* const kReleasedPostgresMigrations;
extern const char* const kReleasedSqliteVersion1;
extern const char* const kReleasedPostgresVersion1;

}  // namespace backend::testing
