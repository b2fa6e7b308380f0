// Send window for chunked transfers.
//
// A `WindowController` paces one chunked upload or download: it limits how
// many chunks are sent and not yet acknowledged, picks the size of the next
// chunks, learns the round-trip time from acknowledgements, grows the window
// by 2 while the round-trip time is steady, halves it on a timeout and follows
// the sizes the receiving side suggests. It knows nothing of frames or files.
//
// Use: create one per transfer with `NewWindowController`, apply agreed sizes
// with `SetWindowSize`/`SetChunkSize`, ask `CanSend` before each chunk, call
// `MarkSent` after sending it, `OnAck` on every acknowledgement (and use the
// sizes it returns from then on) and `OnTimeout` when the transfer's own
// acknowledgement deadline passes.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kandro::stream {

inline constexpr int64_t kDefaultWindow = 16;         // chunks
inline constexpr int64_t kDefaultChunkSize = 65'536;  // bytes
inline constexpr int64_t kMinWindow = 4;              // chunks
inline constexpr int64_t kMaxWindow = 128;            // chunks
inline constexpr int64_t kMinChunkSize = 32'768;      // bytes (32 KiB)
inline constexpr int64_t kMaxChunkSize = 2'097'152;   // bytes (2 MiB)
inline constexpr int64_t kWindowGrowthStep = 2;       // chunks per steady acknowledgement
inline constexpr int kRttSamples = 8;                 // round-trip samples kept
// A suggested window is always taken while fewer than kBusyInFlight chunks are
// in flight; while busy, only a larger one of at least kJumpPercent % of the
// current window is.
inline constexpr int64_t kBusyInFlight = 4;
inline constexpr int64_t kJumpPercent = 125;

// Settings keys read when a controller is made.
inline constexpr const char* kWindowDefaultKey = "stream.window_default";
inline constexpr const char* kChunkSizeDefaultKey = "stream.chunk_size_default";

using TimePoint = std::chrono::steady_clock::time_point;
// Source of the current time. Production code uses the monotonic clock; tests
// pass a clock they advance by hand.
using Clock = std::function<TimePoint()>;

// What an acknowledgement tells the sender. Chunk indices start at 0.
struct FileAckHints {
  int64_t AckedUpTo = 0;        // every chunk up to this index has arrived
  int64_t SuggestedWindow = 0;  // 0 or less: no suggestion
  int64_t SuggestedChunk = 0;   // 0 or less: no suggestion
};

// The sizes in force after an acknowledgement.
struct SendSizes {
  int64_t windowSize = 0;
  int64_t chunkSize = 0;

  friend bool operator==(const SendSizes&, const SendSizes&) = default;
};

// Thread safety: every operation takes the controller's one lock for its whole
// run and never waits on anything else while holding it, so a sender thread
// and an acknowledgement handler may share one instance. The clock is called
// under that lock and must not call back into the controller.
class WindowController {
 public:
  // Reads the default sizes from the settings registry. Prefer
  // `NewWindowController`; `now` empty means the monotonic clock.
  explicit WindowController(Clock now = {});

  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // Records chunk `index` as sent now. Counts calls: a chunk marked twice
  // occupies two slots of the window.
  void MarkSent(int64_t index);
  // True when another chunk may be sent now (window greater than in flight).
  bool CanSend();
  // Takes an acknowledgement into account and returns the sizes to use now.
  SendSizes OnAck(FileAckHints hints);
  // An acknowledgement did not come in time: halves the window, at least 4.
  void OnTimeout();

  int64_t WindowSize();
  int64_t ChunkSize();
  int64_t InFlight();

  // Set a value clamped to its bounds (4..128 chunks, 32 KiB..2 MiB).
  void SetWindowSize(int64_t n);
  void SetChunkSize(int64_t n);

 private:
  void addRttSample(std::chrono::nanoseconds sample);
  bool isRTTStable() const;
  void adjustWindow(int64_t suggested);
  void adjustChunkSize(int64_t suggested);

  Clock now_;
  std::mutex mu_;  // guards every field below
  // Chunks that may be in flight. The initial value comes from the settings
  // unclamped; every later change keeps it within 4..128.
  int64_t windowSize_ = 0;
  // Bytes per chunk; like the window, clamped once adjusted.
  int64_t chunkSize_ = 0;
  int64_t inFlight_ = 0;  // never below 0
  int64_t lastAckedIdx_ = -1;
  // Empty until the first acknowledgement with progress.
  std::optional<TimePoint> lastAckTime_;
  std::array<int64_t, kRttSamples> rttSamples_{};  // nanoseconds; 0 = empty slot
  int rttIdx_ = 0;                                 // next slot to write
  // Send time of every chunk sent and not yet acknowledged. Ordered, so that a
  // cumulative acknowledgement removes a prefix.
  std::map<int64_t, TimePoint> sendTimes_;
};

// A new controller for one transfer, with the default sizes from the settings
// (`stream.window_default`, 16 chunks; `stream.chunk_size_default`, 65,536
// bytes). `now` empty means the monotonic clock.
std::unique_ptr<WindowController> NewWindowController(Clock now = {});

}  // namespace kandro::stream
