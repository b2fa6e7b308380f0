#include "app/chat/rows/message_menu_model.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "app/chat/reaction_panel.h"
#include "app/chat/reaction_rules.h"
#include "app/media/files/file_copies.h"
#include "app/media/files/shown_name.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::chat {
namespace {

QString mediaFile(const QVariantMap& message) {
  const QString stored = message.value("localPath").toString();
  if (stored.isEmpty()) return {};
  if (message.value("kind").toString() == QLatin1String("media")) {
    const auto resolved = media::resolveMediaPath(stored.toStdString());
    if (!resolved) return {};
    const QString path = QString::fromStdString(*resolved);
    return QFileInfo(path).isFile() ? path : QString();
  }
  return QFileInfo(stored).isFile() ? stored : QString();
}

// "name.ext", else "name-1.ext", "name-2.ext", ... in `folder`, for the
// name as it is shown.
QString freeName(const QDir& folder, const QString& path) {
  const QFileInfo file(media::shownNameOf(path));
  QString candidate = folder.filePath(file.fileName());
  const QString base = file.completeBaseName();
  const QString suffix = file.suffix().isEmpty() ? QString() : "." + file.suffix();
  for (int n = 1; QFileInfo::exists(candidate); ++n) {
    candidate = folder.filePath(QStringLiteral("%1-%2%3").arg(base).arg(n).arg(suffix));
  }
  return candidate;
}

}  // namespace

MenuInput menuInputOf(const QVariantMap& message) {
  MenuInput in;
  in.kind = message.value("kind").toString().toStdString();
  in.hasWireId = !message.value("wireId").toString().isEmpty();
  in.canEdit = message.value("canEdit").toBool();
  in.notSent = message.value("deliveryMark").toString() == QLatin1String("notSent");
  in.mediaType = message.value("mediaType").toString().toStdString();
  const QVariant duration = message.value("durationMs");
  if (duration.isValid() && !duration.isNull() && duration.toDouble() >= 0) {
    in.durationMs = duration.toLongLong();
  }
  in.expired = message.value("expired").toBool();
  in.uploadFailed = message.value("uploadFailed").toBool();
  const bool found = !mediaFile(message).isEmpty();
  in.mediaFileFound = in.kind == "media" && found;
  in.fileFound = (in.kind == "fileNotif" || in.kind == "fileReady") && found;
  return in;
}

QString doubleTapReaction() {
  const auto settings = app::openUserSettings();
  const QString stored = settings->value(app::stored::kDefaultReaction.key).toString();
  if (!stored.isEmpty() && isSingleReactionEmoji(stored.toStdString())) return stored;
  return app::stored::kDefaultReaction.fallbackValue();
}

void MessageMenuModel::setMessage(const QVariantMap& message) {
  if (message == message_) return;
  message_ = message;
  emit messageChanged();
  rebuild();
}

void MessageMenuModel::setHandled(const QStringList& handled) {
  if (handled == handled_) return;
  handled_ = handled;
  emit handledChanged();
  rebuild();
}

void MessageMenuModel::refresh() { rebuild(); }

void MessageMenuModel::rebuild() {
  std::vector<std::string> handled;
  for (const QString& name : handled_) handled.push_back(name.toStdString());
  const MenuHost host = menuHostOf(handled);
  items_.clear();
  paletteRows_.clear();
  for (const MenuEntry& e : messageMenu(menuInputOf(message_), host)) {
    if (e.action == MenuAction::palette) {
      const auto settings = app::openUserSettings();
      for (const auto& row : MessageReactions::panelRows(*settings)) {
        QStringList emojis;
        for (const auto& emoji : row) emojis.push_back(QString::fromStdString(emoji));
        paletteRows_.push_back(emojis);
      }
      continue;
    }
    const MessageActionInfo& info = actionInfo(e.action);
    items_.push_back(QVariantMap{{"id", QString::fromLatin1(e.id)},
                                 {"text", app::localizedString(e.label)},
                                 {"symbol", QString::fromLatin1(e.symbol)},
                                 {"destructive", e.destructive},
                                 {"accessibleId", QString::fromLatin1(e.accessibilityId)},
                                 {"call", QString::fromLatin1(info.call)},
                                 {"withPath", info.performer == Performer::hostWithPath}});
  }
  emit itemsChanged();
}

// The clipboard exists only in a GUI application.
QClipboard* clipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}

void MessageMenuModel::copyText(const QString& text) const {
  QClipboard* clipboard = chat::clipboard();
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setText(text);
}

void MessageMenuModel::copyMedia() const {
  const QString path = mediaFile(message_);
  QClipboard* clipboard = chat::clipboard();
  if (path.isEmpty() || !clipboard) return;
  QImageReader reader(path);
  const QByteArray format = reader.format();
  if (!format.isEmpty() && format != "gif") {
    QImage image = reader.read();
    if (!image.isNull()) {
      clipboard->setImage(image);
      return;
    }
  }
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(path)});
  clipboard->setMimeData(mime);
}

QString MessageMenuModel::saveToPhotos() const {
  const QString path = mediaFile(message_);
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (path.isEmpty() || pictures.isEmpty() || !QDir().mkpath(pictures)) return {};
  const QString target = freeName(QDir(pictures), path);
  return media::copyFileOver(path, target) ? target : QString();
}

QString MessageMenuModel::filePath() const { return mediaFile(message_); }

void MessageMenuModel::perform(const QString& id) const {
  const std::optional<MenuAction> action = actionNamed(id.toStdString());
  if (!action || actionInfo(*action).performer != Performer::model) return;
  switch (*action) {
    case MenuAction::copy:
      copyText(message_.value("body").toString());
      break;
    case MenuAction::copyMedia:
      copyMedia();
      break;
    case MenuAction::saveToPhotos:
      saveToPhotos();
      break;
    default:
      break;
  }
}

MessageActionNames* MessageActionNames::create(QQmlEngine*, QJSEngine*) {
  return new MessageActionNames;
}

QString MessageActionNames::name(MenuAction action) {
  return QString::fromLatin1(actionInfo(action).name);
}

QStringList MessageActionNames::hostActions() const {
  QStringList out;
  for (const std::string& name : hostActionNames()) out << QString::fromStdString(name);
  return out;
}

QString MessageActionNames::label(const QString& name) const {
  const std::optional<MenuAction> action = actionNamed(name.toStdString());
  if (!action || *actionInfo(*action).label == '\0') return {};
  return app::localizedString(actionInfo(*action).label);
}

}  // namespace kandro::chat
