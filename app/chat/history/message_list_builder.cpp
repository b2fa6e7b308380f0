#include "app/chat/history/message_list_builder.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <unordered_set>
#include <utility>

#include "app/chat/history/message_row.h"
#include "app/chat/history/row_folds.h"

namespace kandro::chat {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using store::DeliveryMark;
using store::UIChatMessage;

// Event facts are gathered for this many messages at a time: enough that a
// screen is one round of queries, few enough that the look-ups stay small
// however many rows one call builds.
constexpr std::size_t kFactsPage = 200;

// The wire ids by which events and played marks name the messages of a page:
// each message's id, and its file id (notes are acknowledged under it when
// they came without one).
std::set<std::string> pageTargets(std::span<const store::MessagePtr> page) {
  std::set<std::string> targets;
  for (const auto& m : page) {
    if (m->messageId()) targets.insert(*m->messageId());
    if (m->fileId()) targets.insert(*m->fileId());
  }
  return targets;
}

std::optional<DeliveryMark> directMark(const store::KandroChatMessage& m,
                                       const rowfold::Watermarks& marks,
                                       const std::set<std::string>& playedByPeer,
                                       bool readReceipts) {
  std::optional<DeliveryMark> mark;
  const auto kind = m.kind();
  if (m.isOutgoing()) mark = marks.mark(m.timestamp(), m.pendingSince().has_value(), readReceipts);
  if (kind != Kind::text && kind != Kind::media &&
      (mark == DeliveryMark::pending || mark == DeliveryMark::sent)) {
    const bool completedFile = kind == Kind::fileNotif && m.isOutgoing() &&
                               m.fileState() == store::KandroChatMessage::FileState::done;
    if (!completedFile) mark.reset();
  }
  if (kind == Kind::media && mark && rowfold::isTimedMedia(m.mediaType()) &&
      *mark != DeliveryMark::pending) {
    if (m.messageId() && playedByPeer.count(*m.messageId()) > 0 && readReceipts) {
      mark = DeliveryMark::read;
    } else if (*mark == DeliveryMark::read) {
      mark = DeliveryMark::delivered;
    }
  }
  if (m.isOutgoing() && m.sendFailure()) mark = DeliveryMark::notSent;
  return mark;
}

std::optional<DeliveryMark> roomMark(const store::KandroChatMessage& m) {
  const auto kind = m.kind();
  const bool completedFile = kind == Kind::fileNotif && m.isOutgoing() &&
                             m.fileState() == store::KandroChatMessage::FileState::done;
  bool shown = (m.isOutgoing() && (kind == Kind::text || kind == Kind::media)) || completedFile;
  if (kind == Kind::post && m.pendingSince()) shown = true;
  if (!shown) return std::nullopt;
  return m.pendingSince() ? DeliveryMark::pending : DeliveryMark::sent;
}

UIChatMessage::MediaInfo attachmentInfo(const store::PostAttachment& a,
                                        store::StorageService& storage) {
  UIChatMessage::MediaInfo info;
  info.fileId = a.fileId();
  info.type = a.mediaType();
  info.width = a.width();
  info.height = a.height();
  info.durationMs = a.durationMs();
  info.thumb = a.thumb();
  if (auto p = storage.files().resolveMediaPath(a.filePath())) {
    info.localPath = p->string();
  } else {
    info.localPath = a.filePath();
  }
  info.state = store::fileStateFromRaw(a.stateRaw()).value_or(store::FileState::idle);
  return info;
}

std::vector<UIChatMessage> roomRows(const ChatMessageList& list,
                                    std::vector<store::MessagePtr> fetched) {
  store::StorageService& storage = *list.storage;
  const store::Chat& chat = *list.chat;
  const bool channel = chat.kind() == store::ChatKind::channel;

  std::vector<store::MessagePtr> ordered;
  std::vector<store::MessagePtr> unsequenced;
  for (auto& m : fetched) (m->seq() ? ordered : unsequenced).push_back(m);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return *a->seq() < *b->seq(); });
  std::stable_sort(unsequenced.begin(), unsequenced.end(),
                   [](const auto& a, const auto& b) { return a->timestamp() < b->timestamp(); });
  ordered.insert(ordered.end(), unsequenced.begin(), unsequenced.end());

  std::map<std::string, std::string> senderNames;
  for (const auto& c : list.contacts) {
    if (auto name = c->displayName()) {
      senderNames[c->kandroId()] = *name;
    } else {
      senderNames.erase(c->kandroId());
    }
  }

  std::vector<UIChatMessage> rows;
  rows.reserve(ordered.size());
  const store::Date now = rowbuild::currentTime(list);
  for (std::size_t from = 0; from < ordered.size(); from += kFactsPage) {
    const std::span<const store::MessagePtr> page(ordered.data() + from,
                                                  std::min(kFactsPage, ordered.size() - from));
    const std::set<std::string> targets = pageTargets(page);
    const rowfold::ReactionMap reactions =
        channel
            ? rowfold::channelReactionSummaries(page)
            : rowfold::reactionSummaries(
                  storage.events().events(chat.peerKandroId(), {"reaction"}, targets), list.selfId);
    std::map<store::Uuid, std::vector<store::AttachmentPtr>> attachments;
    if (channel) {
      std::set<store::Uuid> posts;
      for (const auto& m : page) {
        if (m->kind() == Kind::post) posts.insert(m->id());
      }
      attachments = storage.posts().postAttachments(chat.peerKandroId(), posts);
    }
    const std::set<std::string> hidden =
        storage.events().hiddenMessageIds(chat.peerKandroId(), targets);
    const std::set<std::string> playedByMe =
        storage.events().playedMessageIds(chat.peerKandroId(), list.selfId, targets);
    const rowbuild::RowInputs in{list, reactions, playedByMe, now};

    for (const auto& m : page) {
      const std::optional<std::string> key = m->messageId() ? m->messageId() : m->fileId();
      if (key && hidden.count(*key) > 0) {
        rows.push_back(rowbuild::moderationRow(*m, list));
        continue;
      }
      UIChatMessage r = rowbuild::row(*m, in, roomMark(*m));
      if (!m->isOutgoing() && m->kind() != Kind::system) {
        if (channel) {
          r.senderName = chat.title();
        } else {
          auto it = senderNames.find(m->senderKandroId());
          r.senderName = it != senderNames.end() ? it->second : m->senderKandroId();
        }
      }
      if (m->kind() == Kind::post) {
        if (auto it = attachments.find(m->id()); it != attachments.end()) {
          for (const auto& a : it->second) r.attachments.push_back(attachmentInfo(*a, storage));
        }
      }
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

// How far the peer's receipts reach in a direct chat.
rowfold::Watermarks directWatermarks(const ChatMessageList& list) {
  store::StorageService& storage = *list.storage;
  const std::string& peer = list.chat->peerKandroId();
  return {storage.events().receiptReach(peer, peer, store::StoredEvents::ReceiptReach::delivered),
          storage.events().receiptReach(peer, peer, store::StoredEvents::ReceiptReach::read)};
}

// Builds the rows of one page of a direct chat's stored messages and hands
// each to `put` in the page's order; the events of the page are looked up by
// its messages' wire ids, in one query.
template <typename Put>
void directPageRows(const ChatMessageList& list, const rowfold::Watermarks& marks, store::Date now,
                    std::span<const store::MessagePtr> page, Put&& put) {
  const std::string& peer = list.chat->peerKandroId();
  const std::set<std::string> targets = pageTargets(page);
  // Reactions, both sides' played marks and receipts.
  const std::vector<store::EventPtr> events =
      list.storage->events().events(peer, {"reaction", "receipt", "heard"}, targets);
  const rowfold::ReactionMap reactions = rowfold::reactionSummaries(events, list.selfId);
  const std::set<std::string> playedByPeer = rowfold::playedBy(events, peer);
  const std::set<std::string> playedByMe = rowfold::playedOrHeardBy(events, list.selfId);
  const rowbuild::RowInputs in{list, reactions, playedByMe, now};
  for (const auto& m : page) {
    put(rowbuild::row(*m, in, directMark(*m, marks, playedByPeer, list.env.readReceipts)));
  }
}

// The stored rows of a direct chat read page by page, newest page first:
// up to `limit` messages older than `pageEnd` (the newest when null), in
// display order (oldest first); `fileIds` are the file ids of the rows read.
struct DirectRows {
  std::vector<UIChatMessage> rows;
  std::unordered_set<std::string> fileIds;
  // The store's error when a page could not be read; the rows read before
  // it are kept.
  std::string error;
};

DirectRows directRows(const ChatMessageList& list, store::MessagePtr pageEnd, std::int64_t limit,
                      std::size_t extra = 0) {
  store::StorageService& storage = *list.storage;
  const rowfold::Watermarks marks = directWatermarks(list);
  const store::Date now = rowbuild::currentTime(list);

  // The history is read a page at a time so that only one page of stored
  // messages is held however many rows are built. Pages come newest first,
  // so the rows are written from the back of one vector sized to what the
  // chat holds: each row is built in its place, with no second copy of the
  // rows to join pages.
  DirectRows out;
  // What the chat holds bounds an older page too; the count steps over the
  // time index without reading rows.
  const auto expected = static_cast<std::size_t>(
      std::max<std::int64_t>(0, storage.messages().messageCount(list.chat->id(), limit)));
  out.rows.reserve(expected + extra);
  out.rows.resize(expected);
  std::size_t front = expected;  // rows [front, expected) are built
  for (std::int64_t left = limit; left > 0;) {
    const auto want = std::min<std::int64_t>(static_cast<std::int64_t>(kFactsPage), left);
    auto stored = storage.messages().fetchMessagePage(list.chat->id(), pageEnd.get(), want);
    if (!stored.ok()) {
      out.error = stored.error().message();
      break;
    }
    std::vector<store::MessagePtr> page = std::move(*stored);
    if (page.empty()) break;
    left -= static_cast<std::int64_t>(page.size());
    pageEnd = page.back();
    const bool last = static_cast<std::int64_t>(page.size()) < want;

    for (const auto& m : page) {
      if (m->fileId()) out.fileIds.insert(*m->fileId());
    }
    if (front < page.size()) {
      // More stored than counted (a count that failed reads as none): make
      // room in front of the built rows.
      const std::size_t grow = page.size() - front;
      out.rows.insert(out.rows.begin(), grow, UIChatMessage{});
      front += grow;
    }
    // Newest first, from the back.
    directPageRows(list, marks, now, page,
                   [&](UIChatMessage r) { out.rows[--front] = std::move(r); });
    if (last) break;
  }
  out.rows.erase(out.rows.begin(), out.rows.begin() + static_cast<std::ptrdiff_t>(front));
  return out;
}

}  // namespace

std::optional<std::string> rowFileId(const UIChatMessage& row) {
  if (const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind)) return f->fileId;
  if (const auto* m = std::get_if<UIChatMessage::Media>(&row.kind)) return m->info.fileId;
  return std::nullopt;
}

std::vector<UIChatMessage> ChatMessageList::rows(std::int64_t limit) const {
  if (chat->kind() != store::ChatKind::direct) {
    std::vector<store::MessagePtr> fetched;
    auto stored = storage->messages().fetchMessages(chat->id(), std::nullopt, limit);
    if (readError != nullptr) {
      *readError = stored.ok() ? std::nullopt : std::optional(stored.error().message());
    }
    if (stored.ok()) fetched = std::move(*stored);
    return roomRows(*this, std::move(fetched));
  }

  if (readError != nullptr) readError->reset();
  DirectRows stored = directRows(*this, nullptr, limit, liveRows.size());
  if (!stored.error.empty()) {
    // An unreadable history is not shown in part.
    if (readError != nullptr) *readError = stored.error;
    stored.rows.clear();
    stored.fileIds.clear();
  }
  std::vector<UIChatMessage> out = std::move(stored.rows);
  for (const auto& live : liveRows) {
    const auto* notice = std::get_if<UIChatMessage::FileNotif>(&live.kind);
    if (notice && stored.fileIds.count(notice->fileId) > 0) continue;
    out.push_back(live);
  }
  return store::sortedByDate(std::move(out));
}

std::optional<std::vector<UIChatMessage>> ChatMessageList::olderRows(
    const UIChatMessage& oldestShown, std::int64_t limit) const {
  if (chat->kind() != store::ChatKind::direct || !liveRows.empty()) return std::nullopt;
  store::MessagePtr oldest =
      storage->messages().message(chat->id(), oldestShown.id, oldestShown.date);
  if (!oldest) return std::nullopt;
  DirectRows stored = directRows(*this, std::move(oldest), limit);
  if (!stored.error.empty()) return std::nullopt;
  return store::sortedByDate(std::move(stored.rows));
}

std::vector<UIChatMessage> ChatMessageList::rowsOf(std::vector<store::MessagePtr> messages) const {
  if (chat->kind() != store::ChatKind::direct) return roomRows(*this, std::move(messages));
  const rowfold::Watermarks marks = directWatermarks(*this);
  const store::Date now = rowbuild::currentTime(*this);
  std::vector<UIChatMessage> out;
  out.reserve(messages.size());
  for (std::size_t from = 0; from < messages.size(); from += kFactsPage) {
    const std::span<const store::MessagePtr> page(messages.data() + from,
                                                  std::min(kFactsPage, messages.size() - from));
    directPageRows(*this, marks, now, page, [&](UIChatMessage r) { out.push_back(std::move(r)); });
  }
  return store::sortedByDate(std::move(out));
}

std::vector<UIChatMessage> ChatMessageList::mediaRows() const {
  const std::set<std::string> playedByMe =
      storage->events().playedMessageIds(chat->peerKandroId(), selfId);
  const rowfold::ReactionMap none;
  const rowbuild::RowInputs in{*this, none, playedByMe, rowbuild::currentTime(*this)};
  // The store hands these out newest first; the list shows them oldest first.
  std::vector<store::MessagePtr> media = storage->files().mediaMessages(chat->id());
  std::stable_sort(media.begin(), media.end(),
                   [](const auto& a, const auto& b) { return a->timestamp() < b->timestamp(); });
  std::vector<UIChatMessage> out;
  out.reserve(media.size());
  for (const auto& m : media) {
    out.push_back(rowbuild::row(*m, in, std::nullopt));
  }
  return out;
}

}  // namespace kandro::chat
