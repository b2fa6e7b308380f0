#include "app/chat/messages/message_row_map.h"

#include <QDateTime>
#include <QVariantList>

#include "app/chat/polls/poll_maps.h"
#include "app/client/e2ee_message_marks.h"
#include "app/text/rich_text_value.h"

namespace kandro::chat {
namespace {

using store::UIChatMessage;

QString text(const std::optional<std::string>& s) {
  return s ? QString::fromStdString(*s) : QString("");
}

// The kind-dependent fields of a row; the texts point into the row.
struct KindFields {
  const char* kind = "system";
  const std::string* body = nullptr;
  const std::string* sender = nullptr;
  bool outgoing = false;
  const std::string* fileName = nullptr;
  std::int64_t fileSize = 0;
  store::FileState fileState = store::FileState::idle;
  const std::string* localPath = nullptr;
  const std::string* mediaType = nullptr;
  const std::string* fileId = nullptr;
  const UIChatMessage::MediaInfo* media = nullptr;
};

KindFields kindFields(const UIChatMessage& row, const std::string& selfId) {
  KindFields f;
  auto own = [&](const std::string& sender) {
    return sender == "me" || (!selfId.empty() && sender == selfId);
  };
  if (const auto* t = std::get_if<UIChatMessage::Text>(&row.kind)) {
    f.kind = "text";
    f.body = &t->body;
    f.sender = &t->sender;
    f.outgoing = own(t->sender);
  } else if (const auto* n = std::get_if<UIChatMessage::FileNotif>(&row.kind)) {
    f.kind = "fileNotif";
    f.sender = &n->sender;
    f.outgoing = own(n->sender);
    f.fileName = &n->name;
    f.fileId = &n->fileId;
    f.fileSize = n->size;
    f.fileState = n->state;
    f.localPath = n->localPath ? &*n->localPath : nullptr;
  } else if (const auto* r = std::get_if<UIChatMessage::FileReady>(&row.kind)) {
    f.kind = "fileReady";
    f.fileName = &r->name;
    f.localPath = &r->path;
  } else if (const auto* m = std::get_if<UIChatMessage::Media>(&row.kind)) {
    f.kind = "media";
    f.sender = &m->info.sender;
    f.outgoing = m->info.isOutgoing;
    f.fileState = m->info.state;
    f.localPath = m->info.localPath ? &*m->info.localPath : nullptr;
    f.mediaType = &m->info.type;
    f.fileId = &m->info.fileId;
    f.media = &m->info;
  } else if (const auto* s = std::get_if<UIChatMessage::System>(&row.kind)) {
    f.body = &s->text;
  }
  return f;
}

QString text(const std::string* s) { return s ? QString::fromStdString(*s) : QString(""); }

QVariantList reactionList(const UIChatMessage& row) {
  QVariantList reactions;
  for (const auto& chip : row.reactions) {
    reactions.append(QVariantMap{{"emoji", QString::fromStdString(chip.emoji)},
                                 {"count", static_cast<qlonglong>(chip.count)},
                                 {"mine", chip.mine}});
  }
  return reactions;
}

QVariant actionCardMap(const UIChatMessage& row) {
  if (!row.actions) return {};
  QVariantList items;
  for (const auto& item : row.actions->items) {
    QVariantMap entry{{"id", QString::fromStdString(item.id)},
                      {"title", QString::fromStdString(item.title)}};
    if (item.destructive) entry.insert("destructive", *item.destructive);
    items.append(entry);
  }
  return QVariantMap{{"of", QString::fromStdString(row.actions->of)}, {"items", items}};
}

qlonglong orUnknown(const std::optional<std::int64_t>& v) {
  return v ? static_cast<qlonglong>(*v) : qlonglong(-1);
}

const store::QuoteItem* firstQuote(const UIChatMessage& row) {
  return row.quote && !row.quote->empty() ? &row.quote->front() : nullptr;
}

// The first quoted message as checked against the loaded rows; until the
// list has checked it, as a peer's unverified item.
store::ShownQuote firstShown(const UIChatMessage& row) {
  if (row.shownQuote && !row.shownQuote->empty()) return row.shownQuote->front();
  const store::QuoteItem* q = firstQuote(row);
  if (!q) return {};
  return store::ShownQuote{
      q->messageId, q->senderName.value_or(q->senderId), false, q->text, false, {}};
}

// Thumbnail bytes as the picture sources take them.
QString base64Url(const store::Bytes& bytes) {
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()))
          .toBase64(QByteArray::Base64UrlEncoding));
}

QVariantList quoteList(const std::vector<store::ShownQuote>& quotes) {
  QVariantList list;
  for (const auto& q : quotes) {
    QVariantMap item{{"messageId", QString::fromStdString(q.messageId)},
                     {"sender", QString::fromStdString(q.sender)},
                     {"fromSelf", q.fromSelf},
                     {"text", QString::fromStdString(q.text)},
                     {"verified", q.verified},
                     {"nested", quoteList(q.nested)}};
    if (q.picture) {
      item.insert("picture",
                  QVariantMap{{"type", QString::fromStdString(q.picture->type)},
                              {"localPath", QString::fromStdString(q.picture->localPath)},
                              {"thumb", base64Url(q.picture->thumb)}});
    }
    list.append(item);
  }
  return list;
}

QVariantList attachmentList(const UIChatMessage& row) {
  QVariantList list;
  for (const UIChatMessage::MediaInfo& m : row.attachments) {
    const bool thumb = m.thumb && !m.thumb->empty();
    list.append(QVariantMap{{"fileId", QString::fromStdString(m.fileId)},
                            {"type", QString::fromStdString(m.type)},
                            {"mediaWidth", orUnknown(m.width)},
                            {"mediaHeight", orUnknown(m.height)},
                            {"durationMs", orUnknown(m.durationMs)},
                            {"thumb", thumb ? base64Url(*m.thumb) : QString("")},
                            {"localPath", text(m.localPath)},
                            {"isOutgoing", m.isOutgoing},
                            {"expired", m.expired},
                            {"uploadFailed", m.uploadFailed},
                            {"spoiler", m.spoiler}});
  }
  return list;
}

QVariant shownQuotes(const UIChatMessage& row) {
  if (!row.shownQuote) return QVariantList{};
  return quoteList(*row.shownQuote);
}

QVariant fieldValue(const UIChatMessage& row, const KindFields& f,
                    const app::E2EEMessageMarks* marks, MessageField field) {
  switch (field) {
    case MessageField::id:
      return QString::fromStdString(row.id.toString());
    case MessageField::kind:
      return QString::fromLatin1(f.kind);
    case MessageField::body:
      return text(f.body);
    case MessageField::sender:
      return text(f.sender);
    case MessageField::senderName:
      return text(row.senderName);
    case MessageField::isOutgoing:
      return f.outgoing;
    case MessageField::date:
      return QDateTime::fromMSecsSinceEpoch(
          static_cast<qint64>(store::secondsSince1970(row.date) * 1000.0));
    case MessageField::ts:
      return QString::fromStdString(row.ts);
    case MessageField::isEdited:
      return row.isEdited;
    case MessageField::canEdit:
      return row.canEdit;
    case MessageField::wireId:
      return text(row.wireId);
    case MessageField::deliveryMark:
      return deliveryMarkText(row.deliveryMark);
    case MessageField::sendFailure:
      return text(row.sendFailure);
    case MessageField::forwardedFrom:
      return text(row.forwardedFrom);
    case MessageField::caption:
      return text(row.caption);
    case MessageField::reactions:
      return reactionList(row);
    case MessageField::fileName:
      return text(f.fileName);
    case MessageField::fileSize:
      return static_cast<double>(f.fileSize);
    case MessageField::fileState: {
      const auto raw = store::rawValue(f.fileState);
      return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    case MessageField::localPath:
      return text(f.localPath);
    case MessageField::hasQuote:
      return firstQuote(row) != nullptr;
    case MessageField::quoteText:
      return QString::fromStdString(firstShown(row).text);
    case MessageField::quoteSender:
      return QString::fromStdString(firstShown(row).sender);
    case MessageField::quoteFromSelf:
      return firstShown(row).fromSelf;
    case MessageField::quoteVerified:
      return firstQuote(row) == nullptr || firstShown(row).verified;
    case MessageField::quotes:
      return shownQuotes(row);
    case MessageField::entities:
      return row.entities ? text::entitiesToVariant(*row.entities) : QVariantList();
    case MessageField::mediaType:
      return text(f.mediaType);
    case MessageField::actionCard:
      return actionCardMap(row);
    case MessageField::waitingShown:
      return marks != nullptr && row.wireId && !row.wireId->empty() &&
             marks->showsRow(QString::fromStdString(*row.wireId));
    case MessageField::keyLost:
      return marks != nullptr && row.wireId && !row.wireId->empty() &&
             marks->isLost(QString::fromStdString(*row.wireId));
    case MessageField::notEncrypted:
      return marks != nullptr && row.wireId && !row.wireId->empty() &&
             marks->isSuspect(QString::fromStdString(*row.wireId));
    case MessageField::fileId:
      return text(f.fileId);
    case MessageField::mediaWidth:
      return f.media ? orUnknown(f.media->width) : qlonglong(-1);
    case MessageField::mediaHeight:
      return f.media ? orUnknown(f.media->height) : qlonglong(-1);
    case MessageField::durationMs:
      return f.media ? orUnknown(f.media->durationMs) : qlonglong(-1);
    case MessageField::thumb: {
      if (!f.media || !f.media->thumb || f.media->thumb->empty()) return QString("");
      return base64Url(*f.media->thumb);
    }
    case MessageField::expired:
      return f.media && f.media->expired;
    case MessageField::uploadFailed:
      return f.media && f.media->uploadFailed;
    case MessageField::spoiler:
      return f.media && f.media->spoiler;
    case MessageField::hasPoll:
      return row.poll.has_value();
    case MessageField::pollQuestion:
      return row.poll ? QString::fromStdString(row.poll->poll.question) : QString("");
    case MessageField::poll:
      return row.poll ? QVariant(pollStateMap(*row.poll)) : QVariant();
    case MessageField::unheard:
      return f.media && f.media->unheard;
    case MessageField::attachments:
      return attachmentList(row);
  }
  return {};
}

}  // namespace

QString deliveryMarkText(const std::optional<store::DeliveryMark>& mark) {
  if (!mark) return QString("");
  switch (*mark) {
    case store::DeliveryMark::pending:
      return QStringLiteral("pending");
    case store::DeliveryMark::sent:
      return QStringLiteral("sent");
    case store::DeliveryMark::delivered:
      return QStringLiteral("delivered");
    case store::DeliveryMark::read:
      return QStringLiteral("read");
    case store::DeliveryMark::notSent:
      return QStringLiteral("notSent");
  }
  return QString("");
}

QVariant messageRowField(const UIChatMessage& row, const std::string& selfId,
                         const app::E2EEMessageMarks* marks, MessageField field) {
  return fieldValue(row, kindFields(row, selfId), marks, field);
}

QVariantMap messageRowMap(const UIChatMessage& row, const std::string& selfId,
                          const app::E2EEMessageMarks* marks) {
  const KindFields f = kindFields(row, selfId);
  QVariantMap map;
  for (std::size_t i = 0; i < kMessageFieldNames.size(); ++i) {
    const auto field = static_cast<MessageField>(i);
    map.insert(QLatin1String(kMessageFieldNames[i]), fieldValue(row, f, marks, field));
  }
  return map;
}

}  // namespace kandro::chat
