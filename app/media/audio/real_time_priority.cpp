#include "app/media/audio/real_time_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kandro::media {

namespace {
// Reset on fork: a thread or process started from here is ordinary again.
constexpr int kPolicy = SCHED_RR | SCHED_RESET_ON_FORK;
}  // namespace

bool askForRealTimePriority() {
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  return pthread_setschedparam(pthread_self(), kPolicy, &param) == 0;
}

size_t askForRealTimePriorityOfThreadsNamed(std::string_view name) {
  size_t granted = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
    sched_param param{};
    param.sched_priority = kAudioThreadPriority;
    if (tid > 0 && sched_setscheduler(tid, kPolicy, &param) == 0) ++granted;
  }
  return granted;
}

}  // namespace kandro::media
