#include "app/chat/messages/message_list_builder.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "app/chat/messages/message_row.h"
#include "app/chat/messages/row_folds.h"

namespace kandro::chat {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using store::DeliveryMark;
using store::UIChatMessage;

// Post attachments point at their room by this column; the store declares
// no typed column for it.
const store::Col<store::PostAttachment, std::string> kAttachmentRoom{"roomId"};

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
  if (auto p = storage.resolveMediaPath(a.filePath())) {
    info.localPath = p->string();
  } else {
    info.localPath = a.filePath();
  }
  info.state = store::fileStateFromRaw(a.stateRaw()).value_or(store::FileState::idle);
  return info;
}

std::map<store::Uuid, std::vector<store::AttachmentPtr>> attachmentsByMessage(
    store::StorageService& storage, const std::string& roomId) {
  store::FetchDescriptor<store::PostAttachment> d;
  d.predicate = kAttachmentRoom == roomId;
  d.sortBy = {store::attachment_col::index.ascending()};
  std::map<store::Uuid, std::vector<store::AttachmentPtr>> out;
  for (auto& a : storage.context().fetch(d).valueOr({})) out[a->messageRowId()].push_back(a);
  return out;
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

  const rowfold::ReactionMap reactions =
      channel ? rowfold::channelReactionSummaries(ordered)
              : rowfold::reactionSummaries(storage.events(chat.peerKandroId(), {"reaction"}),
                                           list.selfId);
  std::map<store::Uuid, std::vector<store::AttachmentPtr>> attachments;
  if (channel) attachments = attachmentsByMessage(storage, chat.peerKandroId());
  const std::set<std::string> hidden = storage.hiddenMessageIds(chat.peerKandroId());
  const std::set<std::string> playedByMe =
      storage.playedMessageIds(chat.peerKandroId(), list.selfId);
  const rowbuild::RowInputs in{list, reactions, playedByMe, rowbuild::currentTime(list)};

  std::vector<UIChatMessage> rows;
  rows.reserve(ordered.size());
  for (const auto& m : ordered) {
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
  return rows;
}

}  // namespace

std::optional<std::string> rowFileId(const UIChatMessage& row) {
  if (const auto* f = std::get_if<UIChatMessage::FileNotif>(&row.kind)) return f->fileId;
  if (const auto* m = std::get_if<UIChatMessage::Media>(&row.kind)) return m->info.fileId;
  return std::nullopt;
}

std::vector<UIChatMessage> ChatMessageList::rows(std::int64_t limit) const {
  std::vector<store::MessagePtr> fetched;
  auto stored = storage->fetchMessages(chat->id(), std::nullopt, limit);
  if (readError != nullptr) {
    *readError = stored.ok() ? std::nullopt : std::optional(stored.error().message());
  }
  if (stored.ok()) fetched = std::move(*stored);
  if (chat->kind() != store::ChatKind::direct) return roomRows(*this, std::move(fetched));

  std::set<std::string> fileIds;
  for (const auto& m : fetched) {
    if (m->fileId()) fileIds.insert(*m->fileId());
  }
  const std::string& peer = chat->peerKandroId();
  const std::vector<store::EventPtr> events = storage->events(peer, {"reaction", "receipt"});
  const rowfold::ReactionMap reactions = rowfold::reactionSummaries(events, selfId);
  const rowfold::Watermarks marks(events, peer);
  const std::set<std::string> playedByPeer = rowfold::playedBy(events, peer);
  const std::set<std::string> playedByMe = storage->playedMessageIds(peer, selfId);
  const rowbuild::RowInputs in{*this, reactions, playedByMe, rowbuild::currentTime(*this)};

  std::vector<UIChatMessage> out;
  out.reserve(fetched.size() + liveRows.size());
  for (auto it = fetched.rbegin(); it != fetched.rend(); ++it) {
    const store::KandroChatMessage& m = **it;
    out.push_back(rowbuild::row(m, in, directMark(m, marks, playedByPeer, env.readReceipts)));
  }
  for (const auto& live : liveRows) {
    const auto* notice = std::get_if<UIChatMessage::FileNotif>(&live.kind);
    if (notice && fileIds.count(notice->fileId) > 0) continue;
    out.push_back(live);
  }
  return store::sortedByDate(std::move(out));
}

std::vector<UIChatMessage> ChatMessageList::mediaRows() const {
  const std::set<std::string> playedByMe = storage->playedMessageIds(chat->peerKandroId(), selfId);
  const rowfold::ReactionMap none;
  const rowbuild::RowInputs in{*this, none, playedByMe, rowbuild::currentTime(*this)};
  // The store hands these out newest first; the list shows them oldest first.
  std::vector<store::MessagePtr> media = storage->mediaMessages(chat->id());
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
