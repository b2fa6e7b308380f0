// Two ready key managers, alice and bob, sharing one store and sender, with
// the helpers the encrypted-group tests use: handing one manager another's
// published record, and writing a group's keys into a user's store.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client::keystest {

class KeysGroups : public KeysHarness {
 protected:
  // The record `user` published last.
  std::string publishedRecord(const std::string& user) {
    auto sent = sender->sent();
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      if (it->Op != "put") continue;
      if (nlohmann::json::parse(it->Record.text).value("user", "") == user) return it->Record.text;
    }
    ADD_FAILURE() << "no record of " << user;
    return {};
  }
  void giveRecord(DeviceKeyManager& km, const std::string& user, const std::string& record) {
    km.directory().refreshPeers({user});
    km.handle(answer(sender->last().ReqID, {record}));
  }
  // The group's keys on `km` as well (written to its store before first use).
  void shareKeys(const std::string& user, const std::string& group, const GroupKeys& keys) {
    store->put(storeKey(user, "egroup." + group), encodeGroupKeys(keys));
  }
  static frame::MessageHeader header(const std::string& from, const std::string& group,
                                     const std::string& id) {
    frame::MessageHeader h;
    h.MessageID = id;
    h.SenderID = from;
    h.TargetID = group;
    h.Kind = "text";
    return h;
  }
  static std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

  std::shared_ptr<DeviceKeyManager> alice = ready("alice");
  std::shared_ptr<DeviceKeyManager> bob = ready("bob");
};

}  // namespace kandro::client::keystest
