/*
 * Splits one load over several worker processes and merges their reports into a single result. The
 * coordinator starts the workers with their shares of the rooms and threads, then talks to each in
 * lines over a pair of pipes: it collects "ready", answers "go", and waits for "stopped" and then
 * the closing "hist" line. The worker hangs its half of that exchange on the callbacks of RunLoad.
 * Both halves live here, so the words, the keys and the line order have to change together.
 */
#include "bench/rooms/LoadProcesses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace net {

namespace {

// write() may take only part of the text, so this goes on from the first unsent byte. On false,
// part of it may already be written.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads one byte at a time so that nothing after the newline is taken from fd. End of input gives
// false even when part of a line has arrived.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c = 0;
  for (;;) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

// Carries only figures that can be added up across processes. Percentiles cannot, so the
// histograms travel on lines of their own. Each key has to match one in ParseResultLine.
std::string ResultLine(const LoadResult& r) {
  std::ostringstream out;
  out << "result clients=" << r.clients << " ready=" << r.ready << " sent=" << r.sent
      << " delivered=" << r.delivered << " lost=" << r.lost << " rpc_sent=" << r.rpcSent
      << " rpc_delivered=" << r.rpcDelivered << " stream_sent=" << r.streamSent
      << " stream_delivered=" << r.streamDelivered << " cpu_s=" << r.cpuSeconds << '\n';
  return out.str();
}

bool ParseResultLine(const std::string& line, LoadResult& r) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word != "result") return false;
  std::map<std::string, std::string> fields;
  while (in >> word) {
    auto eq = word.find('=');
    if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  // at() throws for a missing key and stoull or stod for a value that is no number; either rejects
  // the line, with r possibly half filled.
  try {
    r.clients = std::stoull(fields.at("clients"));
    r.ready = std::stoull(fields.at("ready"));
    r.sent = std::stoull(fields.at("sent"));
    r.delivered = std::stoull(fields.at("delivered"));
    r.lost = std::stoull(fields.at("lost"));
    r.rpcSent = std::stoull(fields.at("rpc_sent"));
    r.rpcDelivered = std::stoull(fields.at("rpc_delivered"));
    r.streamSent = std::stoull(fields.at("stream_sent"));
    r.streamDelivered = std::stoull(fields.at("stream_delivered"));
    r.cpuSeconds = std::stod(fields.at("cpu_s"));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

struct Child {
  pid_t pid = -1;
  int in = -1;   // its stdin, written here
  int out = -1;  // its stdout, read here
  // Output after the last newline, kept until the rest of its line arrives.
  std::string buffer;
  std::vector<std::string> lines;
  bool open = true;
};

bool Spawn(const std::vector<std::string>& args, Child& child) {
  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps these pipe ends out of workers started later: a sibling holding a copy of the
  // write end would stop a worker from ever seeing its stdin close. The dup2 actions clear the
  // flag on the child's own stdin and stdout.
  if (pipe2(toChild, O_CLOEXEC) != 0) return false;
  if (pipe2(fromChild, O_CLOEXEC) != 0) {
    close(toChild[0]);
    close(toChild[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rc = posix_spawn(&child.pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends; if it kept fromChild[1] open, reading the child's output
  // would never reach end of file.
  close(toChild[0]);
  close(fromChild[1]);
  if (rc != 0) {
    close(toChild[1]);
    close(fromChild[0]);
    return false;
  }
  child.in = toChild[1];
  child.out = fromChild[0];
  return true;
}

// Reads whatever the children have written until each one has a line starting with `word` (or
// has closed its output), so a child that dies never leaves the others waiting.
void ReadUntil(std::vector<Child>& children, const std::string& word) {
  auto has = [&](const Child& c) {
    for (const auto& l : c.lines) {
      if (l.rfind(word, 0) == 0) return true;
    }
    return false;
  };
  for (;;) {
    // Rebuilt each round from the children still lacking the word. The others' further output
    // waits in the pipe for a later call.
    std::vector<pollfd> fds;
    std::vector<Child*> owners;
    for (auto& c : children) {
      if (c.open && !has(c)) {
        fds.push_back({c.out, POLLIN, 0});
        owners.push_back(&c);
      }
    }
    if (fds.empty()) return;
    // An interrupted poll leaves every revents at 0, so the loop below skips all entries and the
    // next round polls again.
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
    for (size_t i = 0; i < fds.size(); ++i) {
      // A hang-up counts as an event too: read then returns what is left and finally 0, which
      // marks the child closed.
      if (fds[i].revents == 0) continue;
      Child& c = *owners[i];
      char chunk[65536];
      ssize_t n = read(c.out, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        c.open = false;
        continue;
      }
      c.buffer.append(chunk, static_cast<size_t>(n));
      size_t nl;
      // A read can end inside a line or bring several: "ready 4" and then "0\n" become the one
      // line "ready 40".
      while ((nl = c.buffer.find('\n')) != std::string::npos) {
        c.lines.push_back(c.buffer.substr(0, nl));
        c.buffer.erase(0, nl + 1);
      }
    }
  }
}

std::vector<std::string> WorkerArgs(const LoadOptions& o, const std::string& program, int first,
                                    int rooms, int threads) {
  // Splits at the last colon, so "::1:7000" gives host "::1" and port "7000". Options not listed
  // below keep their LoadOptions defaults in the worker.
  auto colon = o.address.rfind(':');
  std::vector<std::string> args{program,
                                "--worker",
                                "--host",
                                o.address.substr(0, colon),
                                "--port",
                                o.address.substr(colon + 1),
                                "--rooms",
                                std::to_string(rooms),
                                "--first-room",
                                std::to_string(first),
                                "--clients-per-room",
                                std::to_string(o.clientsPerRoom),
                                "--seconds",
                                std::to_string(o.seconds),
                                "--threads",
                                std::to_string(threads),
                                "--raw-sendto-seconds",
                                "0"};
  if (o.idle) args.push_back("--idle");
  return args;
}

}  // namespace

LoadProcessResult RunLoadProcesses(const LoadOptions& options, const LoadProcessOptions& procs) {
  LoadProcessResult result;
  // At least one process, and no more than there are rooms: 8 processes for 3 rooms become 3.
  const int count = std::max(1, std::min(procs.procs, std::max(1, options.rooms)));
  // Threads are shared out like rooms: the option names the total over the processes.
  std::vector<Child> children(static_cast<size_t>(count));
  int assigned = 0;
  for (int i = 0; i < count; ++i) {
    // The first processes take the remainder: 4 rooms over 3 processes are 2, 1 and 1, starting at
    // offsets 0, 2 and 3. Threads go the same way but never below one each, so 2 threads over 3
    // processes make 3.
    int rooms = options.rooms / count + (i < options.rooms % count ? 1 : 0);
    int threads = std::max(1, options.threads / count + (i < options.threads % count ? 1 : 0));
    if (!Spawn(WorkerArgs(options, procs.program, options.firstRoom + assigned, rooms, threads),
               children[i])) {
      children[i].open = false;
      ++result.failed;
    }
    assigned += rooms;
  }
  ReadUntil(children, "ready");
  uint64_t ready = 0;
  for (auto& c : children) {
    for (const auto& l : c.lines) {
      if (l.rfind("ready ", 0) == 0) ready += std::stoull(l.substr(6));
    }
  }
  if (procs.atReady) procs.atReady(ready);
  for (auto& c : children) {
    if (c.in >= 0) WriteAll(c.in, "go\n");
  }
  ReadUntil(children, "stopped");
  if (procs.atStopped) procs.atStopped();
  ReadUntil(children, "hist");

  LoadResult& total = result.load;
  for (auto& c : children) {
    LoadResult part;
    bool parsed = false, latency = false, uplink = false, downlink = false;
    for (const auto& l : c.lines) {
      if (l.rfind("result ", 0) == 0) parsed = ParseResultLine(l, part);
      if (l.rfind("hist ", 0) == 0) latency = LatencyHistogram::Parse(l.substr(5), part.latency);
      if (l.rfind("up ", 0) == 0) uplink = LatencyHistogram::Parse(l.substr(3), part.uplink);
      if (l.rfind("down ", 0) == 0) downlink = LatencyHistogram::Parse(l.substr(5), part.downlink);
    }
    // Closing its stdin first lets a worker still waiting for "go" read end of file and finish;
    // wait4 would otherwise block on it.
    if (c.in >= 0) close(c.in);
    if (c.out >= 0) close(c.out);
    if (c.pid > 0) {
      int status = 0;
      rusage usage{};
      while (wait4(c.pid, &status, 0, &usage) < 0 && errno == EINTR) {
      }
      result.lifetimeCpuSeconds +=
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    // A share counts only when all four lines parsed, so the sums and the merged histograms cover
    // the same workers.
    if (!parsed || !latency || !uplink || !downlink) {
      ++result.failed;
      continue;
    }
    total.clients += part.clients;
    total.ready += part.ready;
    total.sent += part.sent;
    total.delivered += part.delivered;
    total.lost += part.lost;
    total.rpcSent += part.rpcSent;
    total.rpcDelivered += part.rpcDelivered;
    total.streamSent += part.streamSent;
    total.streamDelivered += part.streamDelivered;
    total.cpuSeconds += part.cpuSeconds;
    total.latency.Merge(part.latency);
    total.uplink.Merge(part.uplink);
    total.downlink.Merge(part.downlink);
  }
  // A process that never answered owes its whole share of players.
  total.clients =
      static_cast<uint64_t>(options.rooms) * static_cast<uint64_t>(options.clientsPerRoom);
  total.connectedAll = result.failed == 0 && total.ready == total.clients;
  // Percentiles are taken only after the last merge. No stream histogram is sent, so streamP50Ms
  // stays 0.
  total.p50Ms = total.latency.PercentileMs(0.50);
  total.p99Ms = total.latency.PercentileMs(0.99);
  total.maxMs = static_cast<double>(total.latency.MaxMicros()) / 1000.0;
  total.uplinkP50Ms = total.uplink.PercentileMs(0.50);
  total.downlinkP50Ms = total.downlink.PercentileMs(0.50);
  return result;
}

int RunLoadWorker(LoadOptions options, int in, int out) {
  std::atomic<bool> abort{false};
  options.onReady = [&](uint64_t ready) {
    WriteAll(out, "ready " + std::to_string(ready) + "\n");
    std::string line;
    bool go = false;
    while (!go && ReadLine(in, line)) go = line == "go";
    // Without a "go" the coordinator went away: nothing is sent.
    if (!go) abort = true;
  };
  options.onStopped = [&] { WriteAll(out, "stopped\n"); };
  LoadResult r = RunLoad(options, &abort);
  // The histogram line goes last: the coordinator reads until it.
  bool ok = WriteAll(out, ResultLine(r)) && WriteAll(out, "up " + r.uplink.Serialize() + "\n") &&
            WriteAll(out, "down " + r.downlink.Serialize() + "\n") &&
            WriteAll(out, "hist " + r.latency.Serialize() + "\n");
  // Exit code 0 needs both a complete report and every client in its room.
  return ok && r.connectedAll ? 0 : 1;
}

}  // namespace net
