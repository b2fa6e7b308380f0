#include "app/chat/chatlist/chat_preview.h"

#include <cmath>

#include <QDateTime>

#include "app/client/e2ee_message_marks.h"
#include "app/client/group_event_line.h"
#include "app/platform/app_language.h"
#include "app/text/formatted_text.h"
#include "app/texts/localized.h"
#include "internal/text/shown_file_name.h"

namespace kandro::chat {

namespace {

using MessageKind = store::KandroChatMessage::MessageKind;

QString fileLine(const char* prefix, const std::optional<std::string>& name) {
  return QString::fromUtf8(prefix) +
         (name ? QString::fromStdString(text::shownFileName(*name)) : localized("File"));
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

}  // namespace

QString previewText(const QString& body, const std::optional<std::string>& entitiesJSON) {
  QString shown = text::FormattedText::maskingSpoilers(body, entitiesJSON);
  if (shown.size() > kPreviewUnits) {
    shown.truncate(shown[kPreviewUnits - 1].isHighSurrogate() ? kPreviewUnits - 1 : kPreviewUnits);
  }
  return shown;
}

std::optional<QString> messagePreview(const store::KandroChatMessage& m,
                                      const WaitingMarksView* marks,
                                      const SystemLineFn& systemLine) {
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
      const std::string line =
          systemLine ? systemLine(m.systemKind(), m.body(), m.senderKandroId())
                     : app::systemNoticeLine(m.systemKind(), m.body(), m.senderKandroId());
      return QString::fromStdString(line);
    }
  }
  return std::nullopt;
}

std::optional<QString> lastMessagePreview(store::StorageService& storage, const store::Chat& chat,
                                          const WaitingMarksView* marks,
                                          const SystemLineFn& systemLine) {
  // Fetched directly: a failed fetch only leaves the preview out, unlogged.
  store::FetchDescriptor<store::KandroChatMessage> newest;
  newest.predicate = store::message_col::chatId == chat.id();
  // A room's events of one moment (a group created with its members) come
  // with one time, and a history page stores the older ones after the newer:
  // rows of one time go by the room's sequence, as the chat shows them, and
  // then by the order they were stored.
  newest.sortBy = {store::message_col::timestamp.descending(), store::message_col::seq.descending(),
                   store::message_col::rowKey.descending()};
  newest.fetchLimit = 1;
  auto rows = storage.context().fetch(newest);
  if (!rows.ok() || rows->empty()) return std::nullopt;
  return messagePreview(*rows->front(), marks, systemLine);
}

QString timeString(store::Date when) {
  const auto ms = std::llround(when.time_since_epoch().count() * 1000.0);
  return app::formatLocalizedDate(QDateTime::fromMSecsSinceEpoch(ms), std::nullopt,
                                  QLocale::ShortFormat);
}

std::unique_ptr<WaitingMarksView> waitingMarksOf(const app::E2EEMessageMarks& marks) {
  class Marks final : public WaitingMarksView {
   public:
    explicit Marks(const app::E2EEMessageMarks& marks) : marks_(marks) {}
    bool showsRow(const std::string& wireId) const override {
      return marks_.showsRow(QString::fromStdString(wireId));
    }
    bool isLost(const std::string& wireId) const override {
      return marks_.isLost(QString::fromStdString(wireId));
    }

   private:
    const app::E2EEMessageMarks& marks_;
  };
  return std::make_unique<Marks>(marks);
}

}  // namespace kandro::chat
