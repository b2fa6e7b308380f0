// The pieces of the file transfer benchmarks: a temporary folder holding a
// source file of pseudo-random bytes, two clients of the in-process loopback
// service ("alice" sends, "bob" is offered the file and downloads it) in 1 MiB
// chunks, and the plain TCP copy of a file the transports are measured
// against.
//
// Thread-safety: a Waiter is guarded by its mutex; the clients' handlers run
// on their transports' threads, the benchmark loop on the calling thread.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include "sdk/client/client.h"
#include "testing/service/file_routes.h"
#include "testing/service/test_service.h"

namespace kandro::bench {

inline constexpr int64_t kTransferChunk = int64_t{1} << 20;

// The next `count` bytes of `gen`'s words, in memory order.
inline void fillRandom(std::mt19937_64& gen, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; i += 8) {
    uint64_t v = gen();
    std::memcpy(out + i, &v, std::min<size_t>(8, count - i));
  }
}

// A temporary folder named after `tag` with `bytes` pseudo-random bytes
// (seeded with `seed`) in big.bin; downloads go to its "in" folder.
struct TransferFolder {
  TransferFolder(const char* tag, size_t bytes, uint64_t seed) {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / (std::string("kandro-") + tag + "-XXXXXX"))
            .string();
    path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    std::ofstream f(source(), std::ios::binary);
    std::mt19937_64 gen(seed);
    std::vector<uint8_t> block(size_t{1} << 20);
    for (size_t left = bytes; left > 0;) {
      const size_t n = std::min(left, block.size());
      fillRandom(gen, block.data(), n);
      f.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  ~TransferFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string source() const { return path + "/big.bin"; }
  std::string downloads() const { return path + "/in"; }

  std::string path;
};

// Counts the calls of `done`; `wait` gives up after `limit`.
struct Waiter {
  explicit Waiter(std::chrono::minutes limit) : limit(limit) {}
  void done() {
    std::lock_guard lk(mu);
    ++count;
    cv.notify_all();
  }
  bool wait(int n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, limit, [&] { return count >= n; });
  }
  const std::chrono::minutes limit;
  std::mutex mu;
  std::condition_variable cv;
  int count = 0;
};

// The service and its two connected clients over transport `mode`; bob's
// offers and finished downloads are counted in `available` and `received`.
// With `route`, the clients dial the address it gives for the service's.
struct TransferPair {
  using Route = std::function<std::string(const std::string&)>;
  TransferPair(const char* mode, const std::string& downloadDir, std::chrono::minutes limit,
               const Route& route = {})
      : service(options()), available(limit), received(limit) {
    service.core().files().setUploadHints(64, kTransferChunk);
    service.core().files().setDownloadChunkSize(kTransferChunk);
    const std::string addr = route ? route(service.addrFor(mode)) : service.addrFor(mode);
    a = make(mode, addr, "tok-a", downloadDir);
    b = make(mode, addr, "tok-b", downloadDir);
    b->files().OnFileAvailable([this](const frame::FileAvailable&) { available.done(); });
    b->files().OnFileReceived([this](const frame::ReceivedFile&) { received.done(); });
  }
  ~TransferPair() {
    (void)a->Close();
    (void)b->Close();
  }

  testing::TestService service;
  Waiter available, received;
  std::shared_ptr<client::Client> a, b;

 private:
  static testing::ServiceOptions options() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }
  std::shared_ptr<client::Client> make(const char* mode, const std::string& addr,
                                       const std::string& token, const std::string& downloadDir) {
    auto c = client::NewClient({client::WithServerAddr(addr), client::WithTransportType(mode),
                                client::WithInsecure(), client::WithToken(token),
                                client::WithLogger(std::make_shared<logger::SilentLogger>()),
                                client::WithDownloadDir(downloadDir),
                                [](client::Options& opt) { opt.FileChunkSize = kTransferChunk; }});
    auto cl = *c;
    (void)cl->Connect();
    return cl;
  }
};

// The file at `path` read in chunks and written to `out`.
inline void sendFileOver(boost::asio::ip::tcp::socket& out, const std::string& path) {
  int in = ::open(path.c_str(), O_RDONLY);
  std::vector<uint8_t> buf(kTransferChunk);
  for (off_t at = 0;;) {
    ssize_t n = ::pread(in, buf.data(), buf.size(), at);
    if (n <= 0) break;
    boost::asio::write(out, boost::asio::buffer(buf.data(), static_cast<size_t>(n)));
    at += n;
  }
  ::close(in);
}

// `bytes` read from `s` and written to a fresh file at `target`, hashed with
// SHA-256 on the way when `md` is given.
inline void receiveFileFrom(boost::asio::ip::tcp::socket& s, const std::string& target,
                            size_t bytes, EVP_MD_CTX* md) {
  std::vector<uint8_t> buf(kTransferChunk);
  int fd = ::open(target.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  boost::system::error_code ec;
  size_t got = 0;
  while (got < bytes && !ec) {
    size_t n = s.read_some(boost::asio::buffer(buf), ec);
    if (::pwrite(fd, buf.data(), n, static_cast<off_t>(got)) != static_cast<ssize_t>(n)) break;
    if (md != nullptr) EVP_DigestUpdate(md, buf.data(), n);
    got += n;
  }
  ::close(fd);
}

}  // namespace kandro::bench
