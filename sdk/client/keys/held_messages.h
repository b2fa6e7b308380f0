// HeldMessages: the incoming direct messages held until the key that opens
// them arrives, in arrival order, at most one per sender and message id.
//
// Thread safety: none of its own; it belongs to the key directory and is
// reached only within the directory's steps on the key manager's queue (the
// direct sealing asks it through its side). The direct sealing opens held
// messages from copies and then drops the opened ones, both in one of its
// steps, so a reader never sees a message gone before it was opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pkg/e2ee/directory_record.h"
#include "pkg/frame/records_message.h"

namespace kandro::client {

inline constexpr size_t kMaxHeldMessages = 512;

class HeldMessages {
 public:
  struct Message {
    frame::MessageHeader header;
    std::vector<uint8_t> body;
    std::string chat;
    std::string key;  // keyName of the key that opens it
    e2ee::Bytes device;
    bool lost = false;
  };

  HeldMessages() = default;
  HeldMessages(const HeldMessages&) = delete;
  HeldMessages& operator=(const HeldMessages&) = delete;

  // Holds a message unless its sender's message of that id is held already or
  // the list is full; false when nothing was held.
  bool hold(Message m);
  // Whether the sender's message of this id is held.
  bool holds(const std::string& messageID, const std::string& sender) const;
  bool empty() const;
  // The held messages' ids, in arrival order.
  std::vector<std::string> ids() const;
  // The held messages' headers, in arrival order.
  std::vector<frame::MessageHeader> headers() const;
  // Copies of the messages that one of these keys opens, in arrival order.
  std::vector<Message> openedBy(const std::set<std::string>& keys) const;
  // Drops these (message id, sender) pairs.
  void drop(const std::vector<std::pair<std::string, std::string>>& opened);
  // Marks lost the messages of `user` from a device no longer in `record`,
  // each once; their ids, in arrival order.
  std::vector<std::string> markLost(const std::string& user, const e2ee::Record& record);

 private:
  std::vector<Message> held_;
};

}  // namespace kandro::client
