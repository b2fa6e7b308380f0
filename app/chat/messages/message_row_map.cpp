#include "app/chat/messages/message_row_map.h"

#include <QDateTime>
#include <QVariantList>

#include <nlohmann/json.hpp>

namespace kandro::chat {
namespace {

using store::UIChatMessage;

QString text(const std::optional<std::string>& s) {
  return s ? QString::fromStdString(*s) : QString("");
}

QString entitiesJson(const std::optional<std::vector<store::TextEntity>>& entities) {
  if (!entities || entities->empty()) return QString("");
  nlohmann::json arr = nlohmann::json::array();
  for (const auto& e : *entities) {
    nlohmann::json j{{"type", e.type}, {"offset", e.offset}, {"length", e.length}};
    if (e.url) j["url"] = *e.url;
    arr.push_back(std::move(j));
  }
  return QString::fromStdString(arr.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

struct KindFields {
  const char* kind = "system";
  std::string body;
  std::string sender;
  bool outgoing = false;
  std::string fileName;
  std::int64_t fileSize = 0;
  store::FileState fileState = store::FileState::idle;
  std::optional<std::string> localPath;
  std::string mediaType;
};

KindFields kindFields(const UIChatMessage& row, const std::string& selfId) {
  KindFields f;
  auto own = [&](const std::string& sender) {
    return sender == "me" || (!selfId.empty() && sender == selfId);
  };
  if (const auto* t = std::get_if<UIChatMessage::Text>(&row.kind)) {
    f.kind = "text";
    f.body = t->body;
    f.sender = t->sender;
    f.outgoing = own(t->sender);
  } else if (const auto* n = std::get_if<UIChatMessage::FileNotif>(&row.kind)) {
    f.kind = "fileNotif";
    f.sender = n->sender;
    f.outgoing = own(n->sender);
    f.fileName = n->name;
    f.fileSize = n->size;
    f.fileState = n->state;
    f.localPath = n->localPath;
  } else if (const auto* r = std::get_if<UIChatMessage::FileReady>(&row.kind)) {
    f.kind = "fileReady";
    f.fileName = r->name;
    f.localPath = r->path;
  } else if (const auto* m = std::get_if<UIChatMessage::Media>(&row.kind)) {
    f.kind = "media";
    f.sender = m->info.sender;
    f.outgoing = m->info.isOutgoing;
    f.fileState = m->info.state;
    f.localPath = m->info.localPath;
    f.mediaType = m->info.type;
  } else if (const auto* s = std::get_if<UIChatMessage::System>(&row.kind)) {
    f.body = s->text;
  }
  return f;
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

QVariantMap messageRowMap(const UIChatMessage& row, const std::string& selfId) {
  const KindFields f = kindFields(row, selfId);
  QVariantList reactions;
  for (const auto& chip : row.reactions) {
    reactions.append(QVariantMap{{"emoji", QString::fromStdString(chip.emoji)},
                                 {"count", static_cast<qlonglong>(chip.count)},
                                 {"mine", chip.mine}});
  }
  const bool hasQuote = row.quote && !row.quote->empty();
  QString quoteText("");
  QString quoteSender("");
  if (hasQuote) {
    const store::QuoteItem& q = row.quote->front();
    quoteText = QString::fromStdString(q.text);
    quoteSender = QString::fromStdString(q.senderName.value_or(q.senderId));
  }
  const auto ms = static_cast<qint64>(store::secondsSince1970(row.date) * 1000.0);
  return QVariantMap{
      {"id", QString::fromStdString(row.id.toString())},
      {"kind", QString::fromLatin1(f.kind)},
      {"body", QString::fromStdString(f.body)},
      {"sender", QString::fromStdString(f.sender)},
      {"senderName", text(row.senderName)},
      {"isOutgoing", f.outgoing},
      {"date", QDateTime::fromMSecsSinceEpoch(ms)},
      {"ts", QString::fromStdString(row.ts)},
      {"isEdited", row.isEdited},
      {"canEdit", row.canEdit},
      {"wireId", text(row.wireId)},
      {"deliveryMark", deliveryMarkText(row.deliveryMark)},
      {"sendFailure", text(row.sendFailure)},
      {"forwardedFrom", text(row.forwardedFrom)},
      {"caption", text(row.caption)},
      {"reactions", reactions},
      {"fileName", QString::fromStdString(f.fileName)},
      {"fileSize", static_cast<double>(f.fileSize)},
      {"fileState",
       QString::fromLatin1(store::rawValue(f.fileState).data(),
                           static_cast<qsizetype>(store::rawValue(f.fileState).size()))},
      {"localPath", text(f.localPath)},
      {"hasQuote", hasQuote},
      {"quoteText", quoteText},
      {"quoteSender", quoteSender},
      {"entitiesJson", entitiesJson(row.entities)},
      {"mediaType", QString::fromStdString(f.mediaType)},
  };
}

}  // namespace kandro::chat
