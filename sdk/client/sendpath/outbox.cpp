#include "sdk/client/sendpath/outbox.h"

#include <algorithm>

#include "internal/config/config.h"

namespace kandro::client {

outbox::outbox()
    : outbox(config::SDKClientOutboxMaxMessages(), config::SDKClientOutboxMaxBytes()) {}

outbox::outbox(int64_t maxMsgs, int64_t maxBytes) : maxMsgs_(maxMsgs), maxBytes_(maxBytes) {}

Status outbox::add(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  std::lock_guard lk(mu_);
  if (entries_.count(header.MessageID) != 0) return okStatus();
  const auto size = static_cast<int64_t>(body.size());
  if (static_cast<int64_t>(entries_.size()) >= maxMsgs_ || bytes_ + size > maxBytes_) {
    return ErrOutboxFull;
  }
  auto e = std::make_shared<outboxEntry>(
      outboxEntry{header, std::vector<uint8_t>(body.begin(), body.end())});
  entries_.emplace(header.MessageID, e);
  order_.push_back(std::move(e));
  bytes_ += size;
  return okStatus();
}

void outbox::ack(const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second->acked = true;
  bytes_ -= static_cast<int64_t>(it->second->body.size());
  entries_.erase(it);
  if (order_.size() > 2 * entries_.size() + 64) {
    std::erase_if(order_, [](const std::shared_ptr<outboxEntry>& e) { return e->acked; });
  }
}

std::vector<std::shared_ptr<const outboxEntry>> outbox::pending() const {
  std::lock_guard lk(mu_);
  std::vector<std::shared_ptr<const outboxEntry>> out;
  out.reserve(entries_.size());
  for (const auto& e : order_) {
    if (!e->acked) out.push_back(e);
  }
  return out;
}

outbox::Refusal outbox::refused(const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second->retrying) return {};
  outboxEntry& e = *it->second;
  const int n = e.failures++;
  e.retrying = true;
  e.retryGen = gen_;
  std::chrono::nanoseconds delay = std::chrono::seconds(1) * (int64_t{1} << std::min(n, 5));
  auto cap = config::GetDuration("sdk.client.outbox_retry_max_backoff", std::chrono::seconds(30));
  return {std::min(delay, cap), true};
}

std::shared_ptr<const outboxEntry> outbox::retryDue(const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  it->second->retrying = false;
  if (it->second->retryGen != gen_) return nullptr;
  return it->second;
}

void outbox::nextGen() {
  std::lock_guard lk(mu_);
  ++gen_;
}

size_t outbox::size() const {
  std::lock_guard lk(mu_);
  return entries_.size();
}

int64_t outbox::bytes() const {
  std::lock_guard lk(mu_);
  return bytes_;
}

}  // namespace kandro::client
