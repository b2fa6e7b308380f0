// `StorageService`: the app's access to the chat store.
//
// It holds the one model context that the view models, screens and services
// share, and offers the operations on chats, contacts, call history, message
// events, messages, files and post attachments. Every operation reads the
// store afresh and runs synchronously on the context. Look-ups never fail
// outwards (a store error gives no value or an empty list), except
// `fetchMessages`, whose callers must tell an unreadable history from an
// empty one; operations that change many rows return the store's error.
// Every save goes through `saveChanges`: a failed save rolls nothing back, the
// changes stay pending in the context and every later save retries them, and
// the failure is reported once per run of failures (a diagnostic line and
// `StorageOptions::saveFailed`, with which the app schedules a retry). The
// store announces what each save wrote to its chats through `announcements()`
// (store_changes.h) to the views that listen; writers that change what a chat
// screen shows open a `StoreChanges::Announced` scope around their write.
//
// Files: a stored path is outside input. A file is removed only when its path,
// resolved, lies inside one of the folders of `StorageOptions::fileRoots`.
//
// Thread safety: the service and its context are confined to the main thread
// (one thread); there is no lock. The app's start builds the run's instance
// and passes it on; tests make their own.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/store/call_history_entry.h"
#include "app/store/chat.h"
#include "app/store/chat_message.h"
#include "app/store/contact.h"
#include "app/store/message_change_log.h"
#include "app/store/message_event.h"
#include "app/store/model_context.h"
#include "app/store/post_attachment.h"
#include "app/store/store_changes.h"

namespace kandro::store {

using ChatPtr = std::shared_ptr<Chat>;
using MessagePtr = std::shared_ptr<KandroChatMessage>;
using ContactPtr = std::shared_ptr<Contact>;
using EventPtr = std::shared_ptr<MessageEvent>;
using AttachmentPtr = std::shared_ptr<PostAttachment>;

struct StorageOptions {
  // Folders the store may remove files from (downloads, media).
  std::vector<std::filesystem::path> fileRoots;
  // The app's current "Media" folder: a stored media path whose file has gone
  // is looked up there by the part after its last "/Media/".
  std::filesystem::path mediaFolder;
  // Receives the store's diagnostic-log lines (no line feed).
  std::function<void(const std::string&)> diagnosticLog;
  // Looks up a localisation key; the key itself is the text when unset.
  std::function<std::string(const std::string&)> localize;
  // Told of every failed save, with the error's text; the unsaved changes are
  // still pending in the context.
  std::function<void(const std::string&)> saveFailed;
  // Told of a file id once the last message row that names it is deleted,
  // so that what the app derived from the file (a voice note's decoded
  // sound) goes with it.
  std::function<void(const std::string&)> fileIdReleased;
};

// Names the target of `StorageService::events(TargetMessageId)`.
struct TargetMessageId {
  std::string value;
};

class StorageService {
 public:
  StorageService() = default;
  ~StorageService();
  StorageService(const StorageService&) = delete;
  StorageService& operator=(const StorageService&) = delete;

  void configure(std::shared_ptr<ModelContext> context);
  void setOptions(StorageOptions options) { options_ = std::move(options); }
  // The context; stops the process when the service was never configured.
  ModelContext& context();
  // Saves the context; a failure is handled here (see above).
  void saveChanges();
  // `saveChanges` that also returns the save's status.
  Status checkedSave();
  // Whether changes wait for a save that works.
  bool hasUnsavedChanges();

  // Where the log of written message changes stands now; `messageChanges`
  // with it tells what is written later.
  std::uint64_t changeCursor() const { return changes_.cursor(); }
  // What was written to the messages of `chat` and their events at or after
  // `cursor`, the context's pending changes written first (when they cannot
  // be, the answer is incomplete).
  MessageChanges messageChanges(const Chat& chat, std::uint64_t cursor);
  // What each save wrote to the chats, for listeners (see above).
  StoreChanges& announcements() { return announcements_; }

  // Chats, contacts and call history.
  ChatPtr chat(const std::string& peerId);
  ChatPtr chat(const Uuid& id);
  std::vector<ChatPtr> allChats();
  ChatPtr ensureChat(const std::string& peerId);
  ChatPtr ensureRoomChat(const std::string& roomId, std::optional<ChatKind> kind);
  std::string displayTitle(const Chat& chat);
  ContactPtr contact(const std::string& kandroId);
  ContactPtr contact(const Uuid& id);
  std::vector<ContactPtr> allContacts();
  Status deleteContact(const ContactPtr& contact);
  void markAllCallsSeen();

  // Event queries.
  bool insertEventIfNew(const EventPtr& event);
  std::vector<EventPtr> receiptEvents(const std::string& peerId, const std::string& senderId,
                                      const std::optional<std::string>& status);
  std::vector<EventPtr> events(const TargetMessageId& targetMessageId);
  std::vector<EventPtr> events(const std::string& peerId);
  std::vector<EventPtr> events(const std::string& peerId, const std::vector<std::string>& kinds);
  std::set<std::string> playedMessageIds(const std::string& peerId, const std::string& senderId);
  std::set<std::string> hiddenMessageIds(const std::string& peerId);

  // The same queries narrowed to the messages of one page (their wire ids,
  // file ids included where a caller names messages by them), so that a page
  // costs what it holds, not what the chat holds. Results are those of the
  // whole-chat queries above restricted to `targets`.
  std::vector<EventPtr> events(const std::string& peerId, const std::vector<std::string>& kinds,
                               const std::set<std::string>& targets);
  std::set<std::string> playedMessageIds(const std::string& peerId, const std::string& senderId,
                                         const std::set<std::string>& targets);
  std::set<std::string> hiddenMessageIds(const std::string& peerId,
                                         const std::set<std::string>& targets);
  // The latest target time among the receipts that `senderId` sent in the
  // chat of `peerId`: `read` counts "read" receipts, `delivered` every
  // receipt but "played" ones (a read message was delivered too). Receipts
  // whose target is not stored yet carry no time and do not count.
  enum class ReceiptReach { delivered, read };
  std::optional<Date> receiptReach(const std::string& peerId, const std::string& senderId,
                                   ReceiptReach reach);

  // Messages and files.
  MessagePtr message(const std::string& messageId);
  std::vector<MessagePtr> messages(const Uuid& chatId, std::optional<Date> before,
                                   std::int64_t limit);
  // `messages` with the store's error passed on: a chat whose history cannot
  // be read is not an empty chat.
  Result<std::vector<MessagePtr>> fetchMessages(const Uuid& chatId, std::optional<Date> before,
                                                std::int64_t limit);
  // The page of up to `limit` messages that follows `after` in the order of
  // `fetchMessages` (newest first, equal times newest row first); no `after`:
  // the newest page. A long history read page by page this way holds one
  // page at a time and skips no row that shares its time with a page's end.
  // `after` must be a stored message of the chat.
  Result<std::vector<MessagePtr>> fetchMessagePage(const Uuid& chatId,
                                                   const KandroChatMessage* after,
                                                   std::int64_t limit);
  // The chat's message with row id `id` stored at `timestamp` (a row's
  // date), or null. Found through the chat's time index: the row id has
  // none of its own.
  MessagePtr message(const Uuid& chatId, const Uuid& id, Date timestamp);
  // How many messages the chat stores, counting at most `atMost`; reads at
  // most one row.
  std::int64_t messageCount(const Uuid& chatId, std::int64_t atMost);
  MessagePtr message(const Uuid& chatId, const std::string& wireId);
  std::vector<MessagePtr> messages(const std::set<Uuid>& ids);
  std::vector<MessagePtr> mediaMessages(const Uuid& chatId);
  std::vector<MessagePtr> mediaMessages(const std::string& fileId);
  std::vector<MessagePtr> fileMessages(const std::string& fileId);
  std::optional<std::string> filePath(const std::string& fileId);
  std::optional<std::string> sealedMediaJSON(const std::string& fileId);
  Status insertMessage(const MessagePtr& message, Chat& chat, bool save);
  bool deleteMessage(const Uuid& chatId, const std::string& wireId);
  void removeMessage(const Uuid& chatId, const std::string& wireId);
  Status deleteMessages(const Uuid& chatId, Date upTo);
  Status deleteMessages(const Uuid& chatId);
  // Removes the message's file when no other row names it, and tells
  // `fileIdReleased` of its file id when no other row has that id.
  void deleteFileIfUnreferenced(const KandroChatMessage& message);
  std::optional<Uuid> setFileState(const std::string& fileId, KandroChatMessage::FileState state);
  void setFileDownloaded(const std::string& fileId, const std::string& path);
  void setMessageId(const std::string& fileId, const std::string& wireId);
  // Where a stored media path's file is now, or no value.
  std::optional<std::filesystem::path> resolveMediaPath(const std::optional<std::string>& path);

  // Post attachments.
  bool syncPostAttachments(const KandroChatMessage& post, const std::string& mediaJSON);
  std::vector<AttachmentPtr> postAttachments(const KandroChatMessage& post);
  // The attachments of the posts with these row ids in the room, by post,
  // each list in attachment order.
  std::map<Uuid, std::vector<AttachmentPtr>> postAttachments(const std::string& roomId,
                                                             const std::set<Uuid>& messageRowIds);
  void deletePostAttachments(const KandroChatMessage& message);
  // The first attachment row of the file; none for an empty id.
  AttachmentPtr postAttachment(const std::string& fileId);

  // Message events, receipts and tombstones.
  bool recordReceipt(const EventPtr& receipt);
  void pruneReceipts(const EventPtr& receipt, Date targetTimestamp);
  bool applyStoredEvents(KandroChatMessage& message, const std::string& selfId);
  void applyStoredReceipts(const KandroChatMessage& message);
  void deleteMessage(const MessagePtr& message, const std::string& peerId,
                     const std::string& deleterId, const std::optional<std::string>& role,
                     const std::string& eventId);
  bool deletionInfo(const std::string& messageId, const std::string& authorId);
  static bool deletionCounts(const std::string& deleterId, const std::optional<std::string>& role,
                             const std::string& authorId);
  MessagePtr latestIncomingMessage(const Uuid& chatId);

  // Chat deletion and store wipe.
  Status deleteChat(const ChatPtr& chat);
  // Writes one line to the store's diagnostic log, when it has one.
  void logDiagnostic(const std::string& line) const;
  // A text of the store's own (such as the stand-in title "Group" of a new
  // room chat) in the app's language.
  std::string localized(const std::string& key) const;
  ChatPtr clearHistory(const std::string& peerId, Date upTo);
  void deleteAllData();

 private:
  std::vector<EventPtr> fetchEvents(const Predicate<MessageEvent>& predicate);
  // Removes a file named by a stored path, only inside the file roots.
  void removeOwnedFile(const std::filesystem::path& path) const;
  void releaseFileIdIfUnreferenced(const KandroChatMessage& message);
  bool isInsideFileRoots(const std::filesystem::path& path) const;
  std::filesystem::path resolvedOrStored(const std::string& stored);

  void noteWrite(const Model& model, ModelContext::Write how);
  void endTransaction();

  std::shared_ptr<ModelContext> context_;
  std::uint64_t writeObserver_ = 0;
  std::uint64_t commitObserver_ = 0;
  MessageChangeLog changes_;
  StoreChanges announcements_;
  StorageOptions options_;
  bool lastSaveFailed_ = false;
};

}  // namespace kandro::store
