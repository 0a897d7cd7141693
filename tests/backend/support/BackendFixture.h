#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>

#include "backend/EmbeddedServer.h"
#include "engine/core/Log.h"
#include "tests/backend/support/TestDatabase.h"

namespace backend::testing {

constexpr const char* kSeparator = "::";
constexpr int64_t kStartTime = 1798000000;  // 2026-12-23, a fixed point for the service's clock

// Settings as the tests use them: two maps, the "::" separator.
ServiceSettings TestSettings();

// An embedded service on a fresh database of the test's kind, with a clock the test moves.
class BackendFixture : public ::testing::TestWithParam<DatabaseKind> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The settings the service starts with; TestSettings() unless a suite needs others.
  virtual ServiceSettings Settings() const { return TestSettings(); }

  httplib::Client Client() const;
  // A new account with a live session; returns the Cookie header that carries it.
  std::string SignIn(const std::string& username, int64_t* userId = nullptr);
  Store& GetStore() { return server_->GetService().GetStore(); }

  std::unique_ptr<TestDatabase> db_;
  std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(kStartTime);
  std::unique_ptr<engine::Log> log_;
  std::unique_ptr<engine::LogCapture> capture_;
  std::unique_ptr<EmbeddedServer> server_;
};

std::string FormatUtc(int64_t when);
// The seed header value for a user name and a Unix time, built as the game builds it.
std::string Seed(const std::string& username, int64_t when,
                 const std::string& separator = kSeparator);

}  // namespace backend::testing
