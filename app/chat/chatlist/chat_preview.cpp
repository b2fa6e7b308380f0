#include "app/chat/chatlist/chat_preview.h"

#include <cmath>

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "app/chat/localized.h"
#include "app/client/app_language.h"

namespace kandro::chat {

namespace {

using MessageKind = store::KandroChatMessage::MessageKind;

struct SpoilerRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// The spoiler ranges of an entity list; no value when the text is not a list
// of entities (every element needs a string "type" and integer "offset" and
// "length"; "url", when present, must be a string).
std::optional<std::vector<SpoilerRange>> spoilerRanges(const std::string& json) {
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (!doc.is_array()) return std::nullopt;
  std::vector<SpoilerRange> out;
  for (const auto& e : doc) {
    if (!e.is_object()) return std::nullopt;
    const auto type = e.find("type");
    const auto offset = e.find("offset");
    const auto length = e.find("length");
    if (type == e.end() || !type->is_string()) return std::nullopt;
    if (offset == e.end() || !offset->is_number_integer()) return std::nullopt;
    if (length == e.end() || !length->is_number_integer()) return std::nullopt;
    if (const auto url = e.find("url"); url != e.end() && !url->is_null() && !url->is_string()) {
      return std::nullopt;
    }
    if (type->get<std::string>() == "spoiler") {
      out.push_back({offset->get<std::int64_t>(), length->get<std::int64_t>()});
    }
  }
  return out;
}

bool keptInSpoiler(QChar c) {
  return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t' || c == QChar(0x00A0);
}

QString fileLine(const char* prefix, const std::optional<std::string>& name) {
  return QString::fromUtf8(prefix) + (name ? QString::fromStdString(*name) : localized("File"));
}

QString mediaLine(const store::KandroChatMessage& m) {
  const auto& type = m.mediaType();
  if (m.body() && !m.body()->empty()) {
    const char* prefix = type == std::optional<std::string>("video") ? "🎥 " : "📷 ";
    return QString::fromUtf8(prefix) +
           previewText(QString::fromStdString(*m.body()), m.entitiesJSON());
  }
  if (type == std::optional<std::string>("video")) return localized("🎥 Video");
  if (type == std::optional<std::string>("voice")) return localized("🎤 Voice message");
  if (type == std::optional<std::string>("video_note")) return localized("📹 Video message");
  if (type == std::optional<std::string>("sticker")) return localized("Sticker");
  if (type == std::optional<std::string>("gif")) return QStringLiteral("GIF");
  return localized("📷 Photo");
}

std::optional<QString> textLine(const store::KandroChatMessage& m, const WaitingMarksView* marks) {
  const auto& wireId = m.messageId();
  if (wireId && (!m.body() || m.body()->empty()) && marks && marks->showsRow(*wireId)) {
    return marks->isLost(*wireId) ? localized("Sent before this device was linked")
                                  : localized("Waiting for the key…");
  }
  if (!m.body()) return std::nullopt;
  return previewText(QString::fromStdString(*m.body()), m.entitiesJSON());
}

std::string defaultSystemLine(const std::optional<std::string>& systemKind,
                              const std::optional<std::string>& body) {
  if (body && !body->empty()) return *body;
  return systemKind.value_or(std::string());
}

}  // namespace

QString previewText(const QString& body, const std::optional<std::string>& entitiesJSON) {
  if (!entitiesJSON || entitiesJSON->find("spoiler") == std::string::npos) return body;
  const auto ranges = spoilerRanges(*entitiesJSON);
  if (!ranges) return body;
  QString out = body;
  const auto size = static_cast<std::int64_t>(out.size());
  for (const SpoilerRange& r : *ranges) {
    // Ranges that start before the text, are empty or run past its end are
    // left alone rather than clipped.
    if (r.offset < 0 || r.length <= 0 || r.length > size || r.offset > size - r.length) continue;
    for (std::int64_t i = r.offset; i < r.offset + r.length; ++i) {
      const auto at = static_cast<qsizetype>(i);
      if (!keptInSpoiler(out.at(at))) out[at] = QChar(0x2592);
    }
  }
  return out;
}

std::optional<QString> lastMessagePreview(store::StorageService& storage, const store::Chat& chat,
                                          const WaitingMarksView* marks,
                                          const SystemLineFn& systemLine) {
  // Fetched directly: a failed fetch only leaves the preview out, unlogged.
  store::FetchDescriptor<store::KandroChatMessage> newest;
  newest.predicate = store::message_col::chatId == chat.id();
  newest.sortBy = {store::message_col::timestamp.descending()};
  newest.fetchLimit = 1;
  auto rows = storage.context().fetch(newest);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  const store::KandroChatMessage& m = *rows->front();
  const auto kind = m.kind();
  if (!kind) return std::nullopt;
  switch (*kind) {
    case MessageKind::text:
      return textLine(m, marks);
    case MessageKind::fileNotif:
      return fileLine("📎 ", m.fileName());
    case MessageKind::fileReady:
      return fileLine("✓ ", m.fileName());
    case MessageKind::media:
      return mediaLine(m);
    case MessageKind::post:
      if (m.body() && !m.body()->empty()) {
        return previewText(QString::fromStdString(*m.body()), m.entitiesJSON());
      }
      return localized("📷 Post");
    case MessageKind::system: {
      const std::string line = systemLine ? systemLine(m.systemKind(), m.body(), m.senderKandroId())
                                          : defaultSystemLine(m.systemKind(), m.body());
      return QString::fromStdString(line);
    }
  }
  return std::nullopt;
}

QString timeString(store::Date when) {
  const auto ms = std::llround(when.time_since_epoch().count() * 1000.0);
  return app::formatLocalizedDate(QDateTime::fromMSecsSinceEpoch(ms), std::nullopt,
                                  QLocale::ShortFormat);
}

}  // namespace kandro::chat
