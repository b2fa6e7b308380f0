// Holds: what the key directory keeps waiting for records: the key requests
// and key packets (with history parts and epoch packets) held until their
// sender's record comes, and what the directory makes of the held direct
// sends (DirectSendHold) and held incoming messages (HeldMessages).
//
// Thread safety: none of its own; it belongs to the key directory and is
// reached only within the directory's steps on the key
// manager's queue, as are the held sends and
// messages it works on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/direct_send_hold.h"
#include "sdk/client/keys/held_messages.h"
#include "sdk/client/keys/held_packets.h"
#include "sdk/client/keys/keys_actions.h"

namespace kandro::client {

class KeyDirectory;

class Holds {
 public:
  Holds(KeyDirectory& directory, HeldMessages& held, DirectSendHold& sends)
      : directory_(directory), held_(held), sends_(sends) {}
  Holds(const Holds&) = delete;
  Holds& operator=(const Holds&) = delete;

  HeldPackets& packets() { return waiting_; }
  HeldMessages& messages() { return held_; }
  DirectSendHold& sends() { return sends_; }

  // Holds a message in the direct sends, with its debug line.
  Status holdSend(const frame::MessageHeader& header, std::span<const uint8_t> body,
                  std::string_view reason);
  // The held direct sends are tried again (after every answer).
  void decidable(KeysActions& a);
  // The peers of held direct sends whose state is not known yet.
  std::vector<std::string> heldPeers();
  void giveUpHeldSends(KeysActions& a);
  // Marks the held messages of `user` that no key will come for.
  void findLost(const std::string& user, KeysActions& a);
  // The held key packets and requests of `user`, whose record came, taken
  // out for the direct sealing (KeysActions::Resume); with `thenLost`, the
  // held messages of `user` no key will come for are marked after them.
  void retryRequests(const std::string& user, KeysActions& a, bool thenLost = false);
  // A sender's record is missing for a held group message: the group part
  // opens its held messages again once a record comes (takeGroupWaiting).
  void groupSenderMissing() { groupWaiting_ = true; }
  bool takeGroupWaiting() { return std::exchange(groupWaiting_, false); }

 private:
  KeyDirectory& directory_;
  HeldMessages& held_;
  DirectSendHold& sends_;
  HeldPackets waiting_;
  bool groupWaiting_ = false;
};

}  // namespace kandro::client
