#include "app/chat/history/message_row.h"

#include <ctime>
#include <utility>

#include "app/store/quoted_message_payload.h"

namespace kandro::chat::rowbuild {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using store::UIChatMessage;

store::FileState rowState(const store::KandroChatMessage& m) {
  return store::fileStateFromRaw(m.fileStateRaw()).value_or(store::FileState::idle);
}

std::optional<std::string> resolvedMedia(const ChatMessageList& list,
                                         const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  if (auto p = list.storage->files().resolveMediaPath(stored)) return p->string();
  return std::nullopt;
}

UIChatMessage::MediaInfo mediaInfo(const store::KandroChatMessage& m, const RowInputs& in) {
  UIChatMessage::MediaInfo info;
  info.fileId = m.fileId().value_or("");
  info.sender = m.senderKandroId();
  info.type = m.mediaType().value_or("photo");
  info.width = m.mediaWidth();
  info.height = m.mediaHeight();
  info.durationMs = m.mediaDurationMs();
  info.thumb = m.mediaThumb();
  const std::optional<std::string> resolved = resolvedMedia(in.list, m.filePath());
  info.localPath = resolved ? resolved : m.filePath();
  info.state = rowState(m);
  info.isOutgoing = m.isOutgoing();
  info.expired = m.mediaExpiresAt() && *m.mediaExpiresAt() <= in.now;
  info.uploadFailed = m.isOutgoing() && info.state == store::FileState::idle && resolved;
  info.spoiler = m.mediaSpoiler().value_or(false);
  // The own "played" marks name the note by the id it was acknowledged
  // under: its wire id, or its file id when it came without one.
  const bool playedByMe = in.playedByMe.count(info.fileId) > 0 ||
                          (m.messageId() && in.playedByMe.count(*m.messageId()) > 0);
  info.unheard =
      !m.isOutgoing() && (info.type == "voice" || info.type == "video_note") && !playedByMe;
  return info;
}

std::vector<store::ReactionSummary> chipsOf(const store::KandroChatMessage& m,
                                            const RowInputs& in) {
  if (!m.messageId()) return {};
  auto it = in.reactions.find(*m.messageId());
  return it == in.reactions.end() ? std::vector<store::ReactionSummary>{} : it->second;
}

std::optional<store::PollState> pollState(const store::KandroChatMessage& m, bool seesResults,
                                          const ChatMessageList& list) {
  auto poll = rowfold::decodePoll(m.pollJSON());
  if (!poll) return std::nullopt;
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> mine;
  if (poll->open.value_or(false) && m.messageId()) {
    std::vector<rowfold::Vote> votes;
    for (const auto& e : list.storage->events().events(store::TargetMessageId{*m.messageId()})) {
      if (e->kind() != "vote") continue;
      votes.push_back({e->senderKandroId(), rowfold::decodeIntList(e->text()), e->timestamp()});
    }
    auto t = rowfold::tally(votes, poll->options.size(), poll->quiz.has_value(), list.selfId);
    counts = std::move(t.counts);
    mine = std::move(t.mine);
  } else {
    counts = rowfold::decodeIntList(m.voteCountsJSON());
    mine = rowfold::decodeIntList(m.myVotesJSON());
  }
  store::PollState state;
  for (std::size_t i = 0; i < poll->options.size(); ++i) {
    state.votes.push_back(i < counts.size() && counts[i] > 0 ? counts[i] : 0);
  }
  state.mine.insert(mine.begin(), mine.end());
  state.seesResults = seesResults;
  state.poll = std::move(*poll);
  return state;
}

std::string defaultSystemLine(const std::optional<std::string>& kind,
                              const std::optional<std::string>& body) {
  if (body && !body->empty()) return *body;
  return kind.value_or("");
}

}  // namespace

store::Date currentTime(const ChatMessageList& list) {
  return list.env.now ? list.env.now() : store::now();
}

std::string tsText(const ChatMessageList& list, store::Date date) {
  if (list.env.formatTs) return list.env.formatTs(date);
  const std::time_t t = static_cast<std::time_t>(store::secondsSince1970(date));
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
  return buf;
}

UIChatMessage moderationRow(const store::KandroChatMessage& m, const ChatMessageList& list) {
  UIChatMessage r;
  r.id = m.id();
  r.date = m.timestamp();
  r.ts = tsText(list, r.date);
  const std::string key = kHiddenByModerationKey;
  r.kind = UIChatMessage::System{list.env.localize ? list.env.localize(key) : key};
  return r;
}

UIChatMessage row(const store::KandroChatMessage& m, const RowInputs& in,
                  std::optional<store::DeliveryMark> mark) {
  const ChatMessageList& list = in.list;
  UIChatMessage r;
  r.id = m.id();
  r.date = m.timestamp();
  r.ts = tsText(list, r.date);
  const auto kind = m.kind();
  auto editFields = [&] {
    r.isEdited = m.editedAt().has_value();
    r.canEdit = m.canEdit(list.managesChannel, in.now);
    r.wireId = m.messageId();
    r.reactions = chipsOf(m, in);
    r.deliveryMark = mark;
    r.entities = rowfold::decodeEntities(m.entitiesJSON());
  };
  if (kind == Kind::text) {
    r.kind = UIChatMessage::Text{m.senderKandroId(), m.body().value_or("")};
    if (m.forwardedOriginalSenderName()) {
      r.forwardedFrom = m.forwardedOriginalSenderName();
    } else if (m.forwardedOriginalMessageId()) {
      r.forwardedFrom = m.forwardedOriginalSenderId();
    }
    r.forwardBatchId = m.forwardedBatchId();
    r.forwardedOriginalDate = m.forwardedOriginalTimestamp();
    r.forwardedOriginalSenderId = m.forwardedOriginalSenderId();
    editFields();
    r.quote = store::QuoteItem::decodeList(m.quotedJSON());
    r.sendFailure = m.sendFailure();
    r.actions = store::ActionCard::decode(m.actionsJSON());
  } else if (kind == Kind::fileNotif) {
    UIChatMessage::FileNotif f;
    f.fileId = m.fileId().value_or("");
    f.name = m.fileName().value_or("file");
    f.size = m.fileSize().value_or(0);
    f.sender = m.senderKandroId();
    f.state = rowState(m);
    if (m.filePath()) {
      std::optional<std::string> moved;
      if (list.env.downloadsPath) moved = list.env.downloadsPath(*m.filePath());
      f.localPath = moved ? moved : m.filePath();
    }
    r.kind = std::move(f);
    r.deliveryMark = mark;
  } else if (kind == Kind::fileReady) {
    r.kind = UIChatMessage::FileReady{m.fileName().value_or("file"), m.filePath().value_or("")};
  } else if (kind == Kind::media) {
    r.kind = UIChatMessage::Media{mediaInfo(m, in)};
    editFields();
    r.caption = m.body();
    r.sendFailure = m.sendFailure();
  } else if (kind == Kind::post) {
    r.kind = UIChatMessage::Text{m.senderKandroId(), m.body().value_or("")};
    editFields();
    const bool seesResults =
        list.managesChannel || (list.chat->kind() == store::ChatKind::group && m.isOutgoing());
    r.poll = pollState(m, seesResults, list);
  } else {
    // System notices, and rows of a kind this version does not know, show
    // as a notice line rather than disappearing from the history.
    const std::string line = list.env.systemLine
                                 ? list.env.systemLine(m.systemKind(), m.body(), m.senderKandroId())
                                 : defaultSystemLine(m.systemKind(), m.body());
    r.kind = UIChatMessage::System{line};
  }
  return r;
}

}  // namespace kandro::chat::rowbuild
