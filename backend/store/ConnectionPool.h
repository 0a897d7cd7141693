#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace backend {

// What a connection pool holds at one moment.
struct PoolFigures {
  size_t limit = 0;
  size_t open = 0;     // connections made and not closed
  size_t idle = 0;     // of those, waiting in the pool
  size_t waiting = 0;  // requests waiting for a connection
};

// Database connections shared by the request threads: each request leases one for its
// statements and gives it back. At most `limit` exist; further requests wait for a free one.
template <typename Resource>
class ConnectionPool {
 public:
  using Factory = std::function<std::unique_ptr<Resource>()>;

  ConnectionPool(Factory factory, size_t limit) : factory_(std::move(factory)), limit_(limit) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<Resource> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ~Lease() {
      if (connection_) pool_.Release(std::move(connection_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Resource& operator*() { return *connection_; }
    Resource* operator->() { return connection_.get(); }
    // A connection in an unknown state is closed instead of returned.
    void Discard() {
      connection_.reset();
      pool_.Forget();
    }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<Resource> connection_;
  };

  PoolFigures Figures() {
    std::lock_guard lock(mutex_);
    return {limit_, created_, idle_.size(), waiting_};
  }

  Lease Acquire() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    freed_.wait(lock, [this] { return !idle_.empty() || created_ < limit_; });
    --waiting_;
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
    ++created_;
    lock.unlock();
    try {
      return Lease(*this, factory_());
    } catch (...) {
      Forget();
      throw;
    }
  }

 private:
  void Release(std::unique_ptr<Resource> connection) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(connection));
    }
    freed_.notify_one();
  }
  void Forget() {
    {
      std::lock_guard lock(mutex_);
      --created_;
    }
    freed_.notify_one();
  }

  Factory factory_;
  size_t limit_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Resource>> idle_;
  size_t created_ = 0;
  size_t waiting_ = 0;
};

}  // namespace backend
