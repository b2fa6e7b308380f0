#include "app/media/audio/real_time_priority.h"

#include <pthread.h>
#include <sched.h>

namespace kandro::media {

bool askForRealTimePriority() {
  sched_param param{};
  param.sched_priority = kAudioThreadPriority;
  // Reset on fork: a thread or process started from here is ordinary again.
  return pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

}  // namespace kandro::media
