// Test helpers for the message list builder: a store in a temporary folder
// with one chat, and short ways to add messages, events and contacts.
// Test-only; not part of the library.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/chat/history/message_list_builder.h"
#include "app/store/contact.h"
#include "app/store/store_test_support.h"

namespace kandro::chat::testing {

using store::KandroChatMessage;
using MK = KandroChatMessage::MessageKind;
using FS = KandroChatMessage::FileState;
using store::UIChatMessage;

inline constexpr const char* kSelf = "alice";
inline constexpr double kBase = 1'700'000'000.0;

class BuilderTest : public store::testing::StoreTest {
 public:
  void useDirectChat(const std::string& peer = "bob") { chat_ = s().chats().ensureChat(peer); }
  void useRoom(const std::string& room, store::ChatKind kind, const std::string& title = "Room") {
    chat_ = s().chats().ensureRoomChat(room, kind);
    chat_->setTitle(title);
  }

  const std::string& peer() const { return chat_->peerKandroId(); }

  store::MessagePtr add(MK kind, double at, bool outgoing, const std::string& wireId = "",
                        const std::string& sender = "") {
    const std::string from = !sender.empty() ? sender : (outgoing ? kSelf : chat_->peerKandroId());
    return addMessage(*chat_, wireId, kBase + at, kind, outgoing, from);
  }

  // A receipt of `text` ("delivered", "read", "played") sent by `sender` for
  // the message `target` stamped `targetAt`.
  void receipt(const std::string& sender, const std::string& text, const std::string& target,
               double targetAt, double at = 1000) {
    auto e = makeEvent(chat_->peerKandroId(), "ev-" + std::to_string(++eventSeq_), target, sender,
                       "receipt", text, kBase + at);
    e->setTargetTimestamp(store::dateFromSeconds(kBase + targetAt));
    ctx().insert(e);
  }

  void event(const std::string& kind, const std::string& target, const std::string& sender,
             std::optional<std::string> text, double at, std::optional<std::string> emoji = {},
             bool remove = false) {
    auto e = makeEvent(chat_->peerKandroId(), "ev-" + std::to_string(++eventSeq_), target, sender,
                       kind, std::move(text), kBase + at);
    e->setEmoji(std::move(emoji));
    e->setRemove(remove);
    ctx().insert(e);
  }

  void contact(const std::string& kandroId, const std::string& given) {
    contacts_.push_back(store::Contact::make(store::Uuid::random(), kandroId, given, {}, {}, {}, {},
                                             {}, {}, {}, {}, {}, store::now()));
  }

  ChatMessageList builder() {
    ChatMessageList list;
    list.chat = chat_;
    list.selfId = kSelf;
    list.contacts = contacts_;
    list.managesChannel = managesChannel_;
    list.liveRows = liveRows_;
    list.storage = &s();
    list.env = env_;
    list.env.readReceipts = readReceipts_;
    list.env.now = [] { return store::dateFromSeconds(kBase + 3600); };
    return list;
  }

  std::vector<UIChatMessage> rows(std::int64_t limit = 100) { return builder().rows(limit); }

  const UIChatMessage& rowOf(const std::vector<UIChatMessage>& rows, const store::MessagePtr& m) {
    for (const auto& r : rows) {
      if (r.id == m->id()) return r;
    }
    ADD_FAILURE() << "no row for the message";
    static const UIChatMessage none;
    return none;
  }

  static UIChatMessage liveFile(const std::string& fileId, double at) {
    UIChatMessage r;
    r.id = store::Uuid::random();
    r.date = store::dateFromSeconds(kBase + at);
    UIChatMessage::FileNotif f;
    f.fileId = fileId;
    f.name = "live.bin";
    r.kind = f;
    return r;
  }

  store::ChatPtr chat_;
  std::vector<store::ContactPtr> contacts_;
  std::vector<UIChatMessage> liveRows_;
  bool managesChannel_ = false;
  bool readReceipts_ = true;
  RowEnvironment env_;
  int eventSeq_ = 0;
};

inline std::vector<store::Uuid> ids(const std::vector<UIChatMessage>& rows) {
  std::vector<store::Uuid> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

}  // namespace kandro::chat::testing
