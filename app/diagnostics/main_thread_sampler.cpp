#include "app/diagnostics/main_thread_sampler.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kandro::diagnostics {
namespace {

// The signal that asks the sampled thread for its registers.
const int kSampleSignal = SIGPROF;
constexpr std::uint64_t kAddressMask = (std::uint64_t{1} << 47) - 1;
constexpr auto kAnswerTimeout = std::chrono::milliseconds(100);

std::atomic<MainThreadSampler*> gActive{nullptr};

void onSampleSignal(int, siginfo_t*, void* ucontext) {
  if (auto* sampler = gActive.load(std::memory_order_acquire)) sampler->captureHere(ucontext);
}

void installHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onSampleSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(kSampleSignal, &sa, nullptr);
  });
}

std::string executableName() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

}  // namespace

MainThreadSampler::MainThreadSampler()
    : tid_(static_cast<pid_t>(::syscall(SYS_gettid))),
      frames_(new std::uint64_t[kMaxSamples * kMaxDepth]) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) {
      stackLow_ = reinterpret_cast<std::uintptr_t>(low);
      stackHigh_ = stackLow_ + size;
    }
    pthread_attr_destroy(&attr);
  }
  installHandler();
}

MainThreadSampler::~MainThreadSampler() {
  MainThreadSampler* self = this;
  gActive.compare_exchange_strong(self, nullptr);
}

void MainThreadSampler::captureHere(void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  std::uint64_t* slot = frames_.get() + static_cast<std::size_t>(taken_) * kMaxDepth;
  int depth = 0;
  std::uint64_t fp = 0;
#if defined(__x86_64__)
  slot[depth++] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]) & kAddressMask;
  fp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
  slot[depth++] = uc->uc_mcontext.pc & kAddressMask;
  slot[depth++] = uc->uc_mcontext.regs[30] & kAddressMask;
  fp = uc->uc_mcontext.regs[29];
#else
  (void)uc;
#endif
  while (depth < kMaxDepth) {
    if (fp < stackLow_ || fp + 16 < fp || fp + 16 > stackHigh_ || fp % 8 != 0) break;
    const std::uint64_t ret = reinterpret_cast<const std::uint64_t*>(fp)[1] & kAddressMask;
    if (ret == 0) break;
    if (ret != slot[depth - 1]) slot[depth++] = ret;
    const std::uint64_t next = reinterpret_cast<const std::uint64_t*>(fp)[0];
    if (next <= fp) break;
    fp = next;
  }
  depths_[static_cast<std::size_t>(taken_)] = depth;
  captured_.store(true, std::memory_order_release);
}

bool MainThreadSampler::sample() {
  if (taken_ >= kMaxSamples || stackHigh_ == 0) return false;
  MainThreadSampler* none = nullptr;
  if (!gActive.compare_exchange_strong(none, this)) return false;
  captured_.store(false);
  bool answered = false;
  if (::syscall(SYS_tgkill, ::getpid(), tid_, kSampleSignal) == 0) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (!(answered = captured_.load(std::memory_order_acquire)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
  }
  gActive.store(nullptr, std::memory_order_release);
  if (!answered) {
    // A late answer finds no active sampler and stores nothing; one that is
    // already writing finishes before the next sample takes this slot again.
    return false;
  }
  ++taken_;
  return true;
}

std::string MainThreadSampler::symbolize(std::uint64_t address) {
  Dl_info info{};
  char buf[64];
  if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname != nullptr) {
    std::snprintf(buf, sizeof buf, "+0x%" PRIx64,
                  address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
    std::string name = std::filesystem::path(info.dli_fname).filename().string() + buf;
    if (info.dli_sname != nullptr && std::string_view(info.dli_sname) != "<redacted>") {
      name += " ";
      name += info.dli_sname;
    }
    return name;
  }
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, address);
  return buf;
}

std::string MainThreadSampler::summary() {
  if (taken_ == 0) return {};
  const std::string exe = executableName();
  std::map<std::string, int> innermost;
  std::vector<std::string> ownOrder;
  std::map<std::string, int> ownCount;
  for (int i = 0; i < taken_; ++i) {
    std::set<std::string> seen;
    for (int j = 0; j < depths_[static_cast<std::size_t>(i)]; ++j) {
      const std::string s = symbolize(frames_[static_cast<std::size_t>(i) * kMaxDepth + j]);
      if (j == 0) ++innermost[s.substr(0, s.find('+'))];
      if (s.rfind(exe + "+", 0) == 0 && seen.insert(s).second) {
        if (ownCount[s]++ == 0) ownOrder.push_back(s);
      }
    }
  }
  std::vector<std::pair<std::string, int>> modules(innermost.begin(), innermost.end());
  std::stable_sort(modules.begin(), modules.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string innermostText;
  for (const auto& [module, count] : modules) {
    if (!innermostText.empty()) innermostText += ", ";
    innermostText += module + " " + std::to_string(count);
  }
  std::string ownText;
  for (std::size_t k = 0; k < ownOrder.size() && k < kMaxOwnFrames; ++k) {
    if (!ownText.empty()) ownText += " | ";
    ownText += ownOrder[k] + " x" + std::to_string(ownCount[ownOrder[k]]);
  }
  if (ownText.empty()) ownText = "none";
  const std::string text = std::to_string(taken_) + " samples, innermost in: " + innermostText +
                           "; " + exe + " frames: " + ownText;
  taken_ = 0;
  return text;
}

}  // namespace kandro::diagnostics
