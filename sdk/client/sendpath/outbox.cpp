#include "sdk/client/sendpath/outbox.h"

#include <algorithm>

#include "internal/config/config.h"

namespace kandro::client {

Outbox::Outbox()
    : Outbox(config::SDKClientOutboxMaxMessages(), config::SDKClientOutboxMaxBytes()) {}

Outbox::Outbox(int64_t maxMsgs, int64_t maxBytes) : maxMsgs_(maxMsgs), maxBytes_(maxBytes) {}

Status Outbox::add(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  std::lock_guard lk(mu_);
  if (entries_.count(header.MessageID) != 0) return okStatus();
  const auto size = static_cast<int64_t>(body.size());
  if (static_cast<int64_t>(entries_.size()) >= maxMsgs_ || bytes_ + size > maxBytes_) {
    return ErrOutboxFull;
  }
  auto e = std::make_shared<OutboxEntry>(
      OutboxEntry{header, std::vector<uint8_t>(body.begin(), body.end())});
  entries_.emplace(header.MessageID, e);
  order_.push_back(std::move(e));
  bytes_ += size;
  return okStatus();
}

void Outbox::ack(const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second->acked = true;
  bytes_ -= static_cast<int64_t>(it->second->body.size());
  entries_.erase(it);
  if (order_.size() > 2 * entries_.size() + 64) {
    std::erase_if(order_, [](const std::shared_ptr<OutboxEntry>& e) { return e->acked; });
  }
}

std::vector<std::shared_ptr<const OutboxEntry>> Outbox::pending() const {
  std::lock_guard lk(mu_);
  std::vector<std::shared_ptr<const OutboxEntry>> out;
  out.reserve(entries_.size());
  for (const auto& e : order_) {
    if (!e->acked) out.push_back(e);
  }
  return out;
}

Outbox::Refusal Outbox::refused(const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second->retrying) return {};
  OutboxEntry& e = *it->second;
  const int n = e.failures++;
  e.retrying = true;
  e.retryGen = gen_;
  std::chrono::nanoseconds delay = std::chrono::seconds(1) * (int64_t{1} << std::min(n, 5));
  auto cap = config::GetDuration("sdk.client.outbox_retry_max_backoff", std::chrono::seconds(30));
  return {std::min(delay, cap), true};
}

std::shared_ptr<const OutboxEntry> Outbox::retryDue(const std::string& id) {
  std::lock_guard lk(mu_);
  auto it = entries_.find(id);
  if (it == entries_.end()) return nullptr;
  it->second->retrying = false;
  if (it->second->retryGen != gen_) return nullptr;
  return it->second;
}

void Outbox::nextGen() {
  std::lock_guard lk(mu_);
  ++gen_;
}

size_t Outbox::size() const {
  std::lock_guard lk(mu_);
  return entries_.size();
}

int64_t Outbox::bytes() const {
  std::lock_guard lk(mu_);
  return bytes_;
}

}  // namespace kandro::client
