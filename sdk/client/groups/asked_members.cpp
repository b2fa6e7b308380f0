#include "sdk/client/groups/asked_members.h"

#include <algorithm>

namespace kandro::client {

std::vector<std::string> askedAndListed(const std::vector<std::string>& asked,
                                        const std::vector<std::string>& listed) {
  std::vector<std::string> out;
  for (const auto& m : listed) {
    if (std::find(asked.begin(), asked.end(), m) != asked.end() &&
        std::find(out.begin(), out.end(), m) == out.end()) {
      out.push_back(m);
    }
  }
  return out;
}

void AskedMembers::keep(const std::string& reqID, Asked asked) {
  std::lock_guard lk(mu_);
  if (byID_.count(reqID) > 0) {
    order_.erase(std::find(order_.begin(), order_.end(), reqID));
  } else if (byID_.size() >= kMaxPending) {
    byID_.erase(order_.front());
    order_.pop_front();
  }
  byID_[reqID] = std::move(asked);
  order_.push_back(reqID);
}

std::optional<AskedMembers::Asked> AskedMembers::take(const std::string& reqID) {
  std::lock_guard lk(mu_);
  auto it = byID_.find(reqID);
  if (it == byID_.end()) return std::nullopt;
  Asked asked = std::move(it->second);
  byID_.erase(it);
  order_.erase(std::find(order_.begin(), order_.end(), reqID));
  return asked;
}

void AskedMembers::drop(const std::string& reqID) { (void)take(reqID); }

size_t AskedMembers::size() {
  std::lock_guard lk(mu_);
  return byID_.size();
}

}  // namespace kandro::client
