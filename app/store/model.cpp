#include "app/store/model.h"

#include <algorithm>

namespace kandro::store {

std::uint64_t Model::addObserver(Observer observer) {
  std::uint64_t token = nextObserver_++;
  observers_.emplace_back(token, std::move(observer));
  return token;
}

void Model::removeObserver(std::uint64_t token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void Model::didChange(std::string_view attribute) {
  if (!changed_ && state_ == State::Managed) {
    if (auto tracker = tracker_.lock()) {
      changed_ = true;
      tracker->changed.push_back(shared_from_this());
    }
  }
  // Copy first: an observer may remove itself.
  auto observers = observers_;
  for (const auto& [token, fn] : observers) fn(attribute);
}

}  // namespace kandro::store
