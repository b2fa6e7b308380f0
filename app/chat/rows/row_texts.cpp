#include "app/chat/rows/row_texts.h"

#include <array>
#include <utility>

#include <QLocale>
#include <QQmlEngine>

#include "app/platform/app_language.h"
#include "internal/text/shown_file_name.h"

namespace kandro::chat {

namespace {

// The key with its one "%@" filled in. Translations keep the placeholder;
// one that lost it shows as it is rather than dropping the value silently.
QString filled(const char* key, const QString& value) {
  QString text = app::localizedString(key);
  const auto at = text.indexOf(QStringLiteral("%@"));
  if (at < 0) return text;
  return text.replace(at, 2, value);
}

}  // namespace

QString notSentText(const std::optional<QString>& reason) {
  static constexpr std::array<std::pair<const char*, const char*>, 4> kReasons{{
      {"peer_gone", "The recipient's encryption keys are gone, so the message was not sent."},
      {"not_ready", "This device is not linked to your account yet, so the message was not sent."},
      {"suspended",
       "Your account is suspended: you can write only to Kandro's moderators, to appeal."},
      {"blocked",
       "This group or channel is blocked by Kandro's moderation, so the message was not sent."},
  }};
  if (reason) {
    for (const auto& [code, text] : kReasons) {
      if (*reason == QLatin1String(code)) return app::localizedString(text);
    }
  }
  return app::localizedString("The message could not be sent. Try again.");
}

QString statusTimeText(const QString& ts, bool edited) {
  return edited ? filled("edited %@", ts) : ts;
}

QString forwardedFromText(const QString& name) { return filled("Forwarded from %@", name); }

QString waitingTitle(bool lost) {
  return app::localizedString(lost ? "Sent before this device was linked"
                                   : "Waiting for the key\u2026");
}

RowTexts* RowTexts::create(QQmlEngine*, QJSEngine*) { return new RowTexts; }

QString RowTexts::notSentText(const QString& reason) const {
  return chat::notSentText(reason.isEmpty() ? std::nullopt : std::optional<QString>(reason));
}

QString RowTexts::timeText(const QString& ts, bool edited) const {
  return statusTimeText(ts, edited);
}

QString RowTexts::forwardedFrom(const QString& name) const { return forwardedFromText(name); }

QString RowTexts::waitingTitle(bool lost) const { return chat::waitingTitle(lost); }

QString RowTexts::fileSizeText(double bytes) const {
  return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeSIFormat);
}

QString RowTexts::fileName(const QString& name) const {
  return QString::fromStdString(text::shownFileName(name.toStdString()));
}

QString RowTexts::text(const QString& key) const {
  return app::localizedString(key.toUtf8().constData());
}

}  // namespace kandro::chat
