// A UDP relay that behaves like one slow network link between a client and
// a server on loopback, for the benchmarks of transports over a real path
// rather than loopback's: each direction has a fixed rate, a fixed one-way
// delay and a drop-tail queue of limited bytes in front of the rate, as a
// home router's uplink has. The client sends to `port()`; the relay forwards
// to the server and the server's answers back to the client it last heard.
//
// Thread-safety: the relay runs on a thread of its own; `dropped` may be read
// from any thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace kandro::bench {

class UdpLink {
 public:
  using Clock = std::chrono::steady_clock;

  struct Shape {
    double bytesPerSecond;
    std::chrono::microseconds oneWayDelay;
    size_t queueBytes;
  };

  // `server` is "127.0.0.1:port".
  UdpLink(const std::string& server, Shape shape) : shape_(shape) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::stoi(server.substr(server.rfind(':') + 1))));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    front_ = open();
    back_ = open();
    if (::connect(back_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) std::abort();
    sockaddr_in me{};
    socklen_t len = sizeof(me);
    ::getsockname(front_, reinterpret_cast<sockaddr*>(&me), &len);
    port_ = ntohs(me.sin_port);
    thread_ = std::thread([this] { run(); });
  }

  ~UdpLink() {
    stop_ = true;
    thread_.join();
    ::close(front_);
    ::close(back_);
  }

  uint16_t port() const { return port_; }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port_); }
  // Packets the queues had no room for, both directions.
  uint64_t dropped() const { return dropped_.load(); }

 private:
  struct Packet {
    Clock::time_point departs, arrives;
    std::vector<uint8_t> bytes;
  };
  // One direction: packets waiting for the rate, then on their way.
  struct Direction {
    std::deque<Packet> queued, flying;
    size_t queuedBytes = 0;
    Clock::time_point free{};
  };

  static int open() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0) std::abort();
    int buf = 8 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof(buf));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buf, sizeof(buf));
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof(me)) != 0) std::abort();
    return fd;
  }

  void enqueue(Direction& d, const uint8_t* data, size_t n, Clock::time_point now) {
    if (d.queuedBytes + n > shape_.queueBytes) {
      ++dropped_;
      return;
    }
    const auto wire = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(n) / shape_.bytesPerSecond));
    const Clock::time_point departs = std::max(now, d.free) + wire;
    d.free = departs;
    d.queued.push_back({departs, departs + shape_.oneWayDelay, {data, data + n}});
    d.queuedBytes += n;
  }

  // Moves what has left the queue on its way and hands over what arrived.
  void advance(Direction& d, Clock::time_point now, bool up) {
    while (!d.queued.empty() && d.queued.front().departs <= now) {
      d.queuedBytes -= d.queued.front().bytes.size();
      d.flying.push_back(std::move(d.queued.front()));
      d.queued.pop_front();
    }
    while (!d.flying.empty() && d.flying.front().arrives <= now) {
      const std::vector<uint8_t>& b = d.flying.front().bytes;
      if (up) {
        (void)::send(back_, b.data(), b.size(), 0);
      } else if (haveClient_) {
        (void)::sendto(front_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&client_),
                       sizeof(client_));
      }
      d.flying.pop_front();
    }
  }

  static Clock::time_point next(const Direction& d, Clock::time_point t) {
    if (!d.queued.empty()) t = std::min(t, d.queued.front().departs);
    if (!d.flying.empty()) t = std::min(t, d.flying.front().arrives);
    return t;
  }

  void run() {
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
      Clock::time_point now = Clock::now();
      advance(up_, now, true);
      advance(down_, now, false);
      const Clock::time_point wake = next(down_, next(up_, now + std::chrono::milliseconds(10)));
      const auto wait = std::max<Clock::duration>(wake - now, Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
      timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      if (::ppoll(fds, 2, &ts, nullptr) <= 0) continue;
      now = Clock::now();
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof(from);
        ssize_t n =
            ::recvfrom(front_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        client_ = from;
        haveClient_ = true;
        enqueue(up_, buf.data(), static_cast<size_t>(n), now);
      }
      for (;;) {
        ssize_t n = ::recv(back_, buf.data(), buf.size(), 0);
        if (n < 0) break;
        enqueue(down_, buf.data(), static_cast<size_t>(n), now);
      }
    }
  }

  const Shape shape_;
  int front_ = -1, back_ = -1;
  uint16_t port_ = 0;
  sockaddr_in client_{};
  bool haveClient_ = false;
  Direction up_, down_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

}  // namespace kandro::bench
