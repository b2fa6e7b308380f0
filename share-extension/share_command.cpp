#include "share-extension/share_command.h"

#include <cerrno>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "share-extension/app_wake.h"
#include "share-extension/share_item_loader.h"

namespace kandro::share {

ParsedShareCommand parseShareCommand(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Send files, links and text to a Kandro chat."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption text(QStringLiteral("text"),
                                QStringLiteral("Send <text> as a message (repeatable)."),
                                QStringLiteral("text"));
  const QCommandLineOption peer(QStringLiteral("peer"),
                                QStringLiteral("The chat's peer id (with --no-ui)."),
                                QStringLiteral("id"));
  const QCommandLineOption noUi(QStringLiteral("no-ui"),
                                QStringLiteral("Send to --peer without showing the chat picker."));
  const QCommandLineOption dataDir(
      QStringLiteral("data-dir"),
      QStringLiteral("Share with the app started with --data-dir <folder>."),
      QStringLiteral("folder"));
  parser.addOptions({help, text, peer, noUi, dataDir});
  parser.addPositionalArgument(QStringLiteral("items"),
                               QStringLiteral("Files or URLs to send; - reads text from stdin."),
                               QStringLiteral("[--] ITEM..."));
  ParsedShareCommand result;
  if (!parser.parse(arguments)) {
    result.output = parser.errorText() + QLatin1Char('\n');
    result.exitCode = kShareExitUsage;
    return result;
  }
  if (parser.isSet(help)) {
    result.output = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                              QStringLiteral("kandro-share"));
    return result;
  }
  ShareCommand command;
  command.texts = parser.values(text);
  command.items = parser.positionalArguments();
  command.peerId = parser.value(peer);
  command.noUi = parser.isSet(noUi);
  command.dataFolder = parser.value(dataDir);
  if (parser.isSet(dataDir) && command.dataFolder.isEmpty()) {
    result.output = QStringLiteral("--data-dir needs a folder\n");
    result.exitCode = kShareExitUsage;
    return result;
  }
  if (command.noUi && command.peerId.isEmpty()) {
    result.output = QStringLiteral("--no-ui needs --peer\n");
    result.exitCode = kShareExitUsage;
    return result;
  }
  if (!command.noUi && parser.isSet(peer)) {
    result.output = QStringLiteral("--peer goes with --no-ui\n");
    result.exitCode = kShareExitUsage;
    return result;
  }
  if (command.texts.isEmpty() && command.items.isEmpty()) {
    result.output = QStringLiteral("Nothing to send: give a file, a URL, - or --text\n");
    result.exitCode = kShareExitUsage;
    return result;
  }
  result.command = std::move(command);
  return result;
}

void useShareDataFolder(const QString& folder) {
  const QString root = QDir(folder).absolutePath();
  qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
  useAppSocketFor(root);
}

std::optional<ShareOutbox::Failure> checkShareRoot() {
  const auto root = ShareOutbox::rootPath();
  if (!root)
    return ShareOutbox::Failure{ShareOutbox::kNoSuchFile, QStringLiteral("no share folder")};
  // The app makes the outbox when it starts on its folder.
  if (QFileInfo(*root + QStringLiteral("/outbox")).isDir()) return std::nullopt;
  return ShareOutbox::Failure{
      ENOENT, QStringLiteral("no Kandro app keeps its chats in %1, so nothing would send the "
                             "items; start Kandro, or name the folder of the app you run with "
                             "--data-dir")
                  .arg(QDir::toNativeSeparators(*root))};
}

namespace {

// Whole KiB, rounded up: a text one byte over the limit reads as over it.
QString kibibytes(qsizetype bytes) { return QString::number((bytes + 1023) / 1024); }

}  // namespace

ShareOutcome sendShare(const ShareCommand& command, const QString& peerId,
                       const std::function<QString()>& readStdin,
                       const std::function<bool()>& cancelled) {
  ShareOutcome outcome;
  ShareOutbox::Failure failure;
  const auto directory = ShareOutbox::newEntryDirectory(&failure);
  if (!directory) {
    outcome.failure = failure;
    return outcome;
  }
  // The app's own files as they are now, looked at once, before any copy.
  std::optional<app::AppOwnFiles> own;
  std::vector<ShareOutbox::Item> items;
  std::optional<ShareOutbox::Failure> refused;
  auto addText = [&items, &refused](const QString& text) {
    if (const qsizetype bytes = text.toUtf8().size(); bytes > ShareOutbox::kMaxTextBytes) {
      refused = ShareOutbox::Failure{
          EMSGSIZE, QStringLiteral("The text is too long to send: %1 KiB, where a message holds "
                                   "at most %2 KiB. Nothing was shared.")
                        .arg(kibibytes(bytes), kibibytes(ShareOutbox::kMaxTextBytes))};
      return;
    }
    items.push_back(ShareOutbox::Item{ShareOutbox::Item::Kind::text, std::nullopt, text});
  };
  for (const QString& text : command.texts) addText(text);
  for (const QString& item : command.items) {
    if (refused) break;
    if (item == QLatin1String("-")) {
      if (const QString text = readStdin ? readStdin() : QString(); !text.isEmpty()) addText(text);
      continue;
    }
    if (!own) own = app::AppOwnFiles::collect();
    ShareItemLoader::Loaded loaded = ShareItemLoader::load(item, *directory, *own);
    if (!loaded.refusal.isEmpty()) {
      refused =
          ShareOutbox::Failure{EPERM, loaded.refusal + QStringLiteral(", so nothing was shared.")};
    } else if (loaded.item) {
      items.push_back(std::move(*loaded.item));
    }
  }
  // A share with an item that cannot go is not sent in part: the user
  // learns why and shares again without it.
  if (refused || (cancelled && cancelled()) || items.empty()) {
    ShareOutbox::discard(*directory);
    outcome.failure = refused;
    outcome.empty = !refused && items.empty();
    return outcome;
  }
  ShareOutbox::Entry entry;
  entry.peerId = peerId;
  entry.items = std::move(items);
  entry.createdAt =
      QDateTime::currentMSecsSinceEpoch() / 1000.0 - ShareOutbox::kReferenceDateOffset;
  if (!ShareOutbox::commit(entry, *directory, &failure)) {
    outcome.failure = failure;
  } else {
    outcome.entry = directory->endsWith(QStringLiteral(".partial"))
                        ? directory->chopped(QStringLiteral(".partial").size())
                        : *directory;
  }
  return outcome;
}

}  // namespace kandro::share
