// Load test: runs the backend service and a minimal cpp-httplib handler in this process, with the
// same thread count, and points wrk (Debian's package) at each in turn over loopback. Prints
// requests per second, p99 latency, and each endpoint's ratio to the minimal handler.
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "backend/EmbeddedServer.h"
#include "backend/http/PasswordHasher.h"
#include "engine/core/Log.h"
#include "engine/crypto/Md5.h"

namespace {

// What one wrk run reported. The numbers stay 0 and `errors` stays empty when wrk's output has no
// such line.
struct Figures {
  double requestsPerSecond = 0;
  double p99Millis = 0;
  std::string errors;
};

// Brings wrk's latency units to milliseconds: 850.00 with "us" gives 0.85, 2.50 with "s" gives
// 2500, and a value in "ms" passes unchanged.
double ToMillis(const std::string& value, const std::string& unit) {
  double v = std::stod(value);
  if (unit == "us") return v / 1000.0;
  if (unit == "s") return v * 1000.0;
  return v;
}

// Runs wrk once through the shell, waits for it to end and picks the figures out of its text
// report. `options` goes in unquoted so that it splits into several arguments. The script, headers
// and URL are each put in single quotes to stay one argument, so they must not contain that
// character.
Figures RunWrk(const std::string& url, const std::vector<std::string>& headers,
               const std::string& options, bool verbose, const std::string& script = "") {
  std::string command = "wrk --latency " + options;
  if (!script.empty()) command += " -s '" + script + "'";
  for (const auto& header : headers) command += " -H '" + header + "'";
  // Merging stderr into the output lets a message such as a missing wrk command show up in the
  // text printed below.
  command += " '" + url + "' 2>&1";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  Figures figures;
  // The number after a label in wrk's report, with its unit when it has one.
  auto after = [&output](const std::string& label, std::string* unit) -> std::string {
    // For "Requests/sec:  51234.56" this skips the blanks and returns "51234.56". For "99%
    // 3.21ms" it returns "3.21" and sets the unit to "ms". A missing label gives an empty string
    // and leaves the unit alone.
    size_t at = output.find(label);
    if (at == std::string::npos) return "";
    size_t begin = output.find_first_not_of(" \t", at + label.size());
    size_t end = output.find_first_not_of("0123456789.", begin);
    if (unit) *unit = output.substr(end, output.find_first_of(" \t\n", end) - end);
    return output.substr(begin, end - begin);
  };
  std::string rate = after("Requests/sec:", nullptr);
  if (!rate.empty()) figures.requestsPerSecond = std::stod(rate);
  std::string unit;
  // The leading blanks belong to the label: they keep the search from stopping at a percentage
  // such as 70.99% earlier in the report.
  std::string p99 = after("     99%", &unit);
  if (!p99.empty()) figures.p99Millis = ToMillis(p99, unit);
  // wrk prints this line only when there were such replies, so an empty string means none were
  // reported.
  figures.errors = after("Non-2xx or 3xx responses:", nullptr);
  // A rate of 0 means the run gave no usable result, so wrk's own text is shown even without
  // --verbose.
  if (verbose || figures.requestsPerSecond == 0) std::cerr << output;
  return figures;
}

// Hashes the name, appends the separator and the UTC time, hashes that again, and adds the
// separator and the time in the clear. The separator has to be the seedSeparator given to the
// service.
std::string SeedFor(const std::string& username, const std::string& separator) {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
  using engine::crypto::Md5;
  return Md5::Hex(Md5::Hex(username) + separator + stamp) + separator + stamp;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"wrk against the backend and a minimal cpp-httplib handler"};
  std::string database;
  size_t threads = 8;
  std::string wrkOptions = "-t2 -c64 -d10s";
  std::string loginOptions = "-t1 -c1 -d10s";
  app.add_option("--db", database, "database (default: a SQLite file in a temporary folder)");
  app.add_option("--threads", threads, "server threads, for both servers")->capture_default_str();
  app.add_option("--wrk", wrkOptions, "wrk options")->capture_default_str();
  app.add_option("--wrk-login", loginOptions, "wrk options for the sign-ins")
      ->capture_default_str();
  bool verbose = false;
  app.add_flag("--verbose", verbose, "print wrk's own output too");
  CLI11_PARSE(app, argc, argv);

  // The process id keeps the folders of two runs at the same time apart.
  auto folder =
      std::filesystem::temp_directory_path() / ("partyrun-wrk-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  if (database.empty()) database = (folder / "bench.db").string();

  // The access log goes to a file, as an operator would run it.
  engine::Log log(engine::Log::Options{"backend", false, (folder / "access.log").string()});
  backend::EmbeddedServer::Options options;
  options.database = database;
  options.settings.seedSeparator = "::";
  options.settings.maps = {"Hills"};
  options.settings.threads = threads;
  options.log = &log;
  backend::EmbeddedServer server(std::move(options));
  auto& service = server.GetService();
  // A player as registration makes one: the service's password hash, the default items.
  constexpr const char* kPassword = "correct horse battery";
  backend::PasswordHasher hasher{backend::PasswordHasher::Limits{}};
  // A database given with --db may still hold the account from an earlier run; it is then reused
  // instead of created again.
  auto user = service.GetStore().Users().FindByName("bench");
  int64_t userId = user ? user->id
                        : service.GetStore()
                              .Users()
                              .CreateAccount({"bench",
                                              "bench@example.org",
                                              hasher.Hash(kPassword),
                                              "BENCH000",
                                              backend::AccountSettings{}.defaultItems,
                                              {0, 100, 500}},
                                             1)
                              .id;
  // Gives a reused account the password that the sign-in run sends, whatever hash it had before.
  if (user) service.GetStore().Users().SetPasswordHash(userId, hasher.Hash(kPassword));
  // Issues a session directly, so the runs that need a cookie do not depend on a sign-in request.
  auto issued = service.GetSessions().Issue(userId, std::time(nullptr), false);
  std::string cookie = "Cookie: ci_session=" + issued.sessionToken;

  // The minimal handler: the same library, pool size and reply shape, nothing else.
  httplib::Server minimal;
  minimal.new_task_queue = [threads] {
    // httplib takes ownership of the raw pointer and deletes the pool itself, hence the release.
    return std::make_unique<httplib::ThreadPool>(threads).release();
  };
  minimal.set_tcp_nodelay(true);  // as the service does; without it replies wait ~40 ms
  minimal.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"success":true,"message":""})", "application/json");
  });
  // Takes any free port and binds it before the thread starts, so the URL below can be built
  // without waiting for the thread.
  int minimalPort = minimal.bind_to_any_port("127.0.0.1");
  std::thread minimalThread([&] { minimal.listen_after_bind(); });

  std::string minimalUrl = "http://127.0.0.1:" + std::to_string(minimalPort) + "/ping";
  std::cout << "wrk " << wrkOptions << ", " << threads << " server threads, database "
            << (database.rfind("postgres", 0) == 0 ? "PostgreSQL" : "SQLite") << "\n\n";
  // RunWrk returns only when wrk has ended, so the runs follow one another and do not compete for
  // the processor. This first one is the base for the ratios.
  Figures base = RunWrk(minimalUrl, {}, wrkOptions, verbose);
  Figures settings = RunWrk(server.BaseUrl() + "/gamesetting", {}, wrkOptions, verbose);
  // The seed is built once, so each request of this run carries the same time stamp.
  Figures playtime = RunWrk(server.BaseUrl() + "/api/user/playtime",
                            {cookie, "seed: " + SeedFor("bench", "::")}, wrkOptions, verbose);
  Figures stats = RunWrk(server.BaseUrl() + "/api/user/stats", {cookie}, wrkOptions, verbose);
  Figures profile =
      RunWrk(server.BaseUrl() + "/api/user/getprofile", {cookie}, wrkOptions, verbose);

  // Sign-ins on a service of one request thread, from one connection: per core.
  std::string script = (folder / "login.lua").string();
  {
    // The inner block closes the stream and so writes the script out before wrk reads it. The body
    // is form-encoded, with "+" for each blank, and must match kPassword and the body of the check
    // below.
    std::ofstream lua(script);
    lua << "wrk.method = \"POST\"\nwrk.body = \"login=bench&password=correct+horse+battery\"\n"
           "wrk.headers[\"Content-Type\"] = \"application/x-www-form-urlencoded\"\n";
  }
  backend::EmbeddedServer::Options oneThread;
  // The same database as the first service, so the bench account is already there.
  oneThread.database = database;
  oneThread.settings.seedSeparator = "::";
  oneThread.settings.threads = 1;
  // 1 << 30 is 1,073,741,824, far more than a run of this kind reaches, so this limit does not
  // shape the result.
  oneThread.settings.accounts.addressFailures = 1 << 30;
  oneThread.log = &log;
  Figures logins;
  {
    backend::EmbeddedServer loginServer(std::move(oneThread));
    // Refusals are fast replies with status 200 too: check that a sign-in goes through first.
    httplib::Client check(loginServer.BaseUrl());
    auto reply = check.Post("/api/user/attemptlogin", "login=bench&password=correct+horse+battery",
                            "application/x-www-form-urlencoded");
    // Looks at the body as well as for a reply, since the status alone does not tell a refusal
    // from a sign-in.
    if (!reply || reply->body.find("\"success\":true") == std::string::npos) {
      std::cerr << "the bench account cannot sign in: " << (reply ? reply->body : "no reply")
                << "\n";
      return 1;
    }
    logins =
        RunWrk(loginServer.BaseUrl() + "/api/user/attemptlogin", {}, loginOptions, verbose, script);
  }

  auto row = [&](const char* name, const Figures& f) {
    std::printf(
        "| %s | %.0f | %.2f | %.0f %% |\n", name, f.requestsPerSecond, f.p99Millis,
        base.requestsPerSecond > 0 ? 100.0 * f.requestsPerSecond / base.requestsPerSecond : 0.0);
  };
  std::printf("| endpoint | requests/s | p99 (ms) | of minimal handler |\n|---|---|---|---|\n");
  row("minimal cpp-httplib handler", base);
  row("GET /gamesetting", settings);
  row("GET /api/user/playtime", playtime);
  row("GET /api/user/stats", stats);
  row("GET /api/user/getprofile", profile);
  std::printf(
      "\nPOST /api/user/attemptlogin, 1 server thread, wrk %s: %.0f sign-ins/s, p99 %.1f ms\n",
      loginOptions.c_str(), logins.requestsPerSecond, logins.p99Millis);
  // Spelling out std::pair in the first element fixes the element type, so the others can be plain
  // braces.
  for (const auto& [name, f] : {std::pair{"gamesetting", &settings},
                                {"playtime", &playtime},
                                {"stats", &stats},
                                {"getprofile", &profile},
                                {"attemptlogin", &logins}}) {
    // Error replies count towards wrk's rate too, so a high figure in the table needs this line
    // beside it.
    if (!f->errors.empty()) std::printf("non-2xx replies to %s: %s\n", name, f->errors.c_str());
  }
  // Makes listen_after_bind return; without it the join would wait forever.
  minimal.stop();
  minimalThread.join();
  std::error_code error;
  // Passing an error code keeps a failed removal from throwing at the end of a finished run. The
  // log, the script and the default database go with the folder.
  std::filesystem::remove_all(folder, error);
  return 0;
}
