// The loopback service's 1:1 messaging: it numbers and stores direct
// messages per recipient, forwards them with a delivery receipt to the
// sender, routes typing, presence queries, deletes and clears, answers
// history requests in pages, and can replay a stored message so that tests
// can check the client's duplicate suppression.
//
// Thread safety: none of its own; ServiceCore calls it under its lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/service/service_core.h"

namespace kandro::testing {

class MessagingRoutes {
 public:
  using Forwards = std::vector<std::pair<std::shared_ptr<Session>, std::vector<uint8_t>>>;

  // True for the frame types handled here.
  static bool handles(uint16_t type);

  // Handles one frame from `user`: answers go to `replies`, frames for other
  // users' sessions to `out`.
  void onFrame(const std::string& user, uint16_t type, std::string_view payload,
               const std::vector<ConnectionRecord>& records,
               std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
               std::vector<std::vector<uint8_t>>& replies);

  // The last message stored for `user`, encoded as it was delivered (empty
  // when none).
  std::vector<uint8_t> lastMessageFor(const std::string& user) const;

  // Messages per history page (the ack says "more" while some remain).
  size_t pageSize = 50;

 private:
  struct Stored {
    uint64_t seq = 0;
    std::string from;
    std::string payload;  // header with from and sequence, 0x1E, body
  };

  void routeDirect(const std::string& user, std::string_view payload,
                   const std::vector<ConnectionRecord>& records,
                   std::map<uint64_t, std::weak_ptr<Session>>& sessions, Forwards& out,
                   std::vector<std::vector<uint8_t>>& replies);
  void answerHistory(const std::string& user, std::string_view payload,
                     std::vector<std::vector<uint8_t>>& replies);

  uint64_t nextSeq_ = 1'000'000;
  std::map<std::string, std::vector<Stored>> inbox_;  // recipient -> messages, by sequence
};

}  // namespace kandro::testing
