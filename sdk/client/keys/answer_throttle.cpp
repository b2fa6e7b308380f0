// The keys handed out lately, answered once a second at most.
#include "sdk/client/keys/answer_throttle.h"

namespace kandro::client {

bool AnswerThrottle::recent(const std::string& name) const {
  const auto now = clock_.now();
  auto it = answered_.find(name);
  return it != answered_.end() && now - it->second < kAnswerThrottle;
}

void AnswerThrottle::note(const std::string& name) {
  const auto now = clock_.now();
  if (answered_.insert_or_assign(name, now).second) order_.push_back(name);
  while (order_.size() > kMaxAnswered) {
    answered_.erase(order_.front());
    order_.pop_front();
  }
}

}  // namespace kandro::client
