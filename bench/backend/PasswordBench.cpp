// Argon2id as the service signs players in: one verification is one sign-in's hashing, on one
// core. Items per second is sign-ins per second per core.
#include <benchmark/benchmark.h>

#include "backend/http/PasswordHasher.h"

namespace {

void Verify(benchmark::State& state, const backend::PasswordHasher& hasher) {
  std::string hash = hasher.Hash("correct horse battery");
  for (auto _ : state) {
    bool ok = hasher.Verify(hash, "correct horse battery");
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("the password did not verify");
  }
  state.SetItemsProcessed(state.iterations());
}

// The service's setting (3 passes over 12 MiB).
void BM_VerifyServiceSetting(benchmark::State& state) {
  Verify(state, backend::PasswordHasher(backend::PasswordHasher::Limits{}));
}
BENCHMARK(BM_VerifyServiceSetting)->Unit(benchmark::kMillisecond)->UseRealTime();

// libsodium's interactive limits (2 passes over 64 MiB), for comparison.
void BM_VerifyInteractive(benchmark::State& state) {
  Verify(state, backend::PasswordHasher());
}
BENCHMARK(BM_VerifyInteractive)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
