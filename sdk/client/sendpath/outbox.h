// outbox: keeps a copy of every chat message from the moment it is queued
// until the service's delivery receipt names it, bounds how much may wait,
// schedules retries of refused messages with a growing delay, and hands every
// unacknowledged message back for a resend when a new session epoch begins.
//
// Thread safety: one mutex guards everything; every operation holds it for its
// whole run and calls nothing outside the outbox meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/errors/error.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrOutboxFull =
    errors::sentinel("too many messages waiting for the server");

struct OutboxEntry {
  const frame::MessageHeader header;
  const std::vector<uint8_t> body;
  int failures = 0;       // guarded by the outbox mutex
  bool retrying = false;  // guarded by the outbox mutex
  uint64_t retryGen = 0;  // guarded by the outbox mutex
  bool acked = false;     // guarded by the outbox mutex
};

class Outbox {
 public:
  // Limits from sdk.client.outbox_max_messages and sdk.client.outbox_max_bytes.
  Outbox();
  Outbox(int64_t maxMsgs, int64_t maxBytes);

  // Keeps a message; an id already held is success without a second entry.
  Status add(const frame::MessageHeader& header, std::span<const uint8_t> body);
  void ack(const std::string& id);
  // Unacknowledged entries in the order they were added.
  std::vector<std::shared_ptr<const OutboxEntry>> pending() const;
  struct Refusal {
    std::chrono::nanoseconds delay{0};
    bool scheduled = false;
  };
  // Records a refusal; schedules nothing while a retry is already pending.
  Refusal refused(const std::string& id);
  // A retry timer fired: the entry when the retry still applies.
  std::shared_ptr<const OutboxEntry> retryDue(const std::string& id);
  void nextGen();

  size_t size() const;
  int64_t bytes() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<OutboxEntry>> entries_;
  std::vector<std::shared_ptr<OutboxEntry>> order_;
  int64_t bytes_ = 0;
  const int64_t maxMsgs_;
  const int64_t maxBytes_;
  uint64_t gen_ = 0;
};

}  // namespace kandro::client
