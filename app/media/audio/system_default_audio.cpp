#include "app/media/audio/system_default_audio.h"

#include <QMediaDevices>

#ifdef KANDRO_HAVE_LIBPULSE
#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>
#endif

namespace kandro::media {

#ifdef KANDRO_HAVE_LIBPULSE
namespace {

constexpr std::chrono::milliseconds kAnswerWithin{1000};

struct MainloopFree {
  void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextUnref {
  void operator()(pa_context* c) const {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};

struct ServerInfoAnswer {
  bool done = false;
  std::optional<QByteArray> source;
};

void takeServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  auto* answer = static_cast<ServerInfoAnswer*>(userdata);
  answer->done = true;
  if (info != nullptr && info->default_source_name != nullptr) {
    answer->source = QByteArray(info->default_source_name);
  }
}

// Runs the loop until `done` answers true or the deadline passed.
template <typename Done>
bool runUntil(pa_mainloop* loop, std::chrono::steady_clock::time_point deadline, Done done) {
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 ||
        pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<QByteArray> pulseDefaultSourceName() {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWithin;
  std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) return std::nullopt;
  pa_context* raw = pa_context_new(pa_mainloop_get_api(loop.get()), "kandro");
  if (raw == nullptr) return std::nullopt;
  std::unique_ptr<pa_context, ContextUnref> context(raw);
  // No autospawn: a missing server is an answer, not one to start.
  if (pa_context_connect(raw, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;
  const bool ready = runUntil(loop.get(), deadline, [raw] {
    const pa_context_state_t s = pa_context_get_state(raw);
    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
  });
  if (!ready || pa_context_get_state(raw) != PA_CONTEXT_READY) return std::nullopt;
  ServerInfoAnswer answer;
  pa_operation* op = pa_context_get_server_info(raw, &takeServerInfo, &answer);
  if (op == nullptr) return std::nullopt;
  runUntil(loop.get(), deadline, [&answer] { return answer.done; });
  if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
  pa_operation_unref(op);
  return answer.source;
}

#else

std::optional<QByteArray> pulseDefaultSourceName() { return std::nullopt; }

#endif

QAudioDevice systemDefaultAudioInput() {
  if (const std::optional<QByteArray> name = pulseDefaultSourceName()) {
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
      if (device.id() == *name) return device;
    }
  }
  return QMediaDevices::defaultAudioInput();
}

}  // namespace kandro::media
