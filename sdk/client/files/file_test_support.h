// Helpers of the file transfer tests: temporary folders, files of chosen
// content, digests, and a collector of transfer events that tests wait on.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "internal/digest/sha256.h"

namespace kandro::client::filetest {

using digest::sha256Hex;

// A temporary folder, removed with everything in it at the end.
struct TempDir {
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kandro-ft-XXXXXX").string();
    path = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

inline std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  std::mt19937 gen(seed);
  for (size_t i = 0; i < n; i += 4) {
    uint32_t v = gen();
    for (size_t j = 0; j < 4 && i + j < n; ++j) out[i + j] = static_cast<uint8_t>(v >> (8 * j));
  }
  return out;
}

inline std::vector<uint8_t> textBytes(size_t n) {
  std::string line = "2026-12-17 13:00:00 info transfer step finished without trouble\n";
  std::vector<uint8_t> out;
  out.reserve(n);
  for (size_t i = 0; out.size() < n; ++i)
    out.push_back(static_cast<uint8_t>(line[i % line.size()]));
  return out;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline std::string fileSHA256(const std::string& path) { return sha256Hex(readFile(path)); }

inline std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Events in arrival order, with waits on a condition.
template <typename T>
class Collector {
 public:
  void add(T v) {
    std::lock_guard lk(mu_);
    items_.push_back(std::move(v));
    cv_.notify_all();
  }
  // Waits until `pred` holds for the items (a minute at most).
  bool waitFor(const std::function<bool(const std::vector<T>&)>& pred,
               std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, timeout, [&] { return pred(items_); });
  }
  bool waitCount(size_t n) {
    return waitFor([n](const std::vector<T>& v) { return v.size() >= n; });
  }
  std::vector<T> items() {
    std::lock_guard lk(mu_);
    return items_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<T> items_;
};

}  // namespace kandro::client::filetest
