#include "app/chat/chat_workers.h"

#include <algorithm>

namespace kandro::chat {

ChatWorkers::ChatWorkers(int transferThreads) {
  sendPool_.setMaxThreadCount(1);
  transferPool_.setMaxThreadCount(std::max(1, transferThreads));
}

void ChatWorkers::waitForDone(const std::function<void()>& beforeTransfers) {
  sendPool_.waitForDone();
  if (transferPool_.activeThreadCount() > 0 && beforeTransfers) beforeTransfers();
  transferPool_.waitForDone();
  pool_.waitForDone();
}

}  // namespace kandro::chat
