// The shared handles to stored rows that the store's look-ups hand out.
#pragma once

#include <memory>
#include <string>

#include "app/store/call_history_entry.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/message_event.h"
#include "app/store/model_context.h"
#include "app/store/post_attachment.h"

namespace kandro::store {

using ChatPtr = std::shared_ptr<Chat>;
using MessagePtr = std::shared_ptr<KandroChatMessage>;
using ContactPtr = std::shared_ptr<Contact>;
using EventPtr = std::shared_ptr<MessageEvent>;
using AttachmentPtr = std::shared_ptr<PostAttachment>;

// Names the target of `StoredEvents::events(TargetMessageId)`.
struct TargetMessageId {
  std::string value;
};

class StorageService;

}  // namespace kandro::store
