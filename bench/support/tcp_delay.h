// A TCP relay on loopback that holds every byte for a fixed one-way delay in
// each direction, so that a benchmark's connections see the round trip of a
// real path (loopback has none, and a rate limit on it adds only the delay
// of its own queue). Each accepted connection is dialled on to the server;
// what one side sends reaches the other `oneWayDelay` later, and an end of
// stream is passed on after the bytes before it. A direction reads no more
// while `queueBytes` wait in it, so the sender still meets back pressure.
//
// Thread-safety: the relay runs on threads of its own (one accepting, two
// per connection); construct and destroy it on one thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kandro::bench {

class TcpDelay {
 public:
  using Clock = std::chrono::steady_clock;

  // `server` is "127.0.0.1:port".
  TcpDelay(const std::string& server, std::chrono::microseconds oneWayDelay, size_t queueBytes)
      : delay_(oneWayDelay), queueBytes_(queueBytes) {
    server_.sin_family = AF_INET;
    server_.sin_port =
        htons(static_cast<uint16_t>(std::stoi(server.substr(server.rfind(':') + 1))));
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&me), sizeof(me)) != 0 ||
        ::listen(listen_, 64) != 0) {
      std::abort();
    }
    socklen_t len = sizeof(me);
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&me), &len);
    port_ = ntohs(me.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }

  ~TcpDelay() {
    stop_ = true;
    acceptor_.join();
    ::close(listen_);
    for (auto& p : pipes_) p->stop();
    for (auto& p : pipes_) p->join();
    for (int fd : fds_) ::close(fd);
  }

  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  // One direction of one connection.
  class Pipe {
   public:
    Pipe(int from, int to, std::chrono::microseconds delay, size_t cap)
        : from_(from), to_(to), delay_(delay), cap_(cap) {
      reader_ = std::thread([this] { read(); });
      writer_ = std::thread([this] { write(); });
    }
    void stop() {
      {
        std::lock_guard lk(mu_);
        stopped_ = true;
      }
      cv_.notify_all();
      ::shutdown(from_, SHUT_RDWR);
      ::shutdown(to_, SHUT_RDWR);
    }
    void join() {
      reader_.join();
      writer_.join();
    }

   private:
    struct Piece {
      Clock::time_point due;
      std::vector<uint8_t> bytes;  // empty: the end of the stream
    };

    void read() {
      std::vector<uint8_t> buf(65536);
      for (;;) {
        {
          std::unique_lock lk(mu_);
          cv_.wait(lk, [&] { return stopped_ || queued_ < cap_; });
          if (stopped_) return;
        }
        const ssize_t n = ::recv(from_, buf.data(), buf.size(), 0);
        std::lock_guard lk(mu_);
        const auto due = Clock::now() + delay_;
        if (n <= 0) {
          pieces_.push_back({due, {}});
          cv_.notify_all();
          return;
        }
        pieces_.push_back({due, {buf.begin(), buf.begin() + n}});
        queued_ += static_cast<size_t>(n);
        cv_.notify_all();
      }
    }

    void write() {
      for (;;) {
        Piece p;
        {
          std::unique_lock lk(mu_);
          cv_.wait(lk, [&] { return stopped_ || !pieces_.empty(); });
          if (stopped_) return;
          p = std::move(pieces_.front());
          pieces_.pop_front();
        }
        std::this_thread::sleep_until(p.due);
        if (p.bytes.empty()) {
          ::shutdown(to_, SHUT_WR);
          return;
        }
        for (size_t at = 0; at < p.bytes.size();) {
          const ssize_t n = ::send(to_, p.bytes.data() + at, p.bytes.size() - at, MSG_NOSIGNAL);
          if (n <= 0) return;
          at += static_cast<size_t>(n);
        }
        std::lock_guard lk(mu_);
        queued_ -= p.bytes.size();
        cv_.notify_all();
      }
    }

    const int from_, to_;
    const std::chrono::microseconds delay_;
    const size_t cap_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Piece> pieces_;  // guarded by mu_
    size_t queued_ = 0;         // guarded by mu_
    bool stopped_ = false;      // guarded by mu_
    std::thread reader_, writer_;
  };

  void acceptLoop() {
    while (!stop_) {
      pollfd pfd{listen_, POLLIN, 0};
      if (::poll(&pfd, 1, 50) <= 0) continue;
      const int in = ::accept(listen_, nullptr, nullptr);
      if (in < 0) continue;
      const int out = ::socket(AF_INET, SOCK_STREAM, 0);
      if (::connect(out, reinterpret_cast<const sockaddr*>(&server_), sizeof(server_)) != 0) {
        ::close(in);
        ::close(out);
        continue;
      }
      const int one = 1;
      ::setsockopt(in, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      ::setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      fds_.push_back(in);
      fds_.push_back(out);
      pipes_.push_back(std::make_unique<Pipe>(in, out, delay_, queueBytes_));
      pipes_.push_back(std::make_unique<Pipe>(out, in, delay_, queueBytes_));
    }
  }

  const std::chrono::microseconds delay_;
  const size_t queueBytes_;
  sockaddr_in server_{};
  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  // Written by the accepting thread only, read after it ended.
  std::vector<std::unique_ptr<Pipe>> pipes_;
  std::vector<int> fds_;
};

}  // namespace kandro::bench
