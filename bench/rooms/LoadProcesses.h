#pragma once

#include <functional>
#include <string>

#include "bench/rooms/LoadGenerator.h"

namespace net {

// The load spread over processes of its own, so that one generator's threads, socket and
// scheduler are not what limits the relay. Each process runs RunLoad on its own rooms; they
// start sending together once every one of them is ready, and their raw latency histograms are
// merged here, so percentiles cover every sample.
struct LoadProcessOptions {
  std::string program;  // this tool's own executable, started in its worker mode
  int procs = 2;
  std::function<void(uint64_t ready)> atReady;  // all joined, nothing sent yet
  std::function<void()> atStopped;              // every process has stopped sending
};

struct LoadProcessResult {
  LoadResult load;  // summed over the processes; cpuSeconds is their CPU while sending
  double lifetimeCpuSeconds = 0;  // the processes' CPU from start to exit (joins, drain)
  int failed = 0;                 // processes that exited early or reported nothing usable
};

LoadProcessResult RunLoadProcesses(const LoadOptions& options, const LoadProcessOptions& procs);

// The worker side: run the load, say "ready N" on out and wait for "go" on in, say "stopped",
// then write the result and the histogram. Returns the process's exit code.
int RunLoadWorker(LoadOptions options, int in, int out);

}  // namespace net
