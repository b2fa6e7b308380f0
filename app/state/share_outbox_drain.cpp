#include "app/state/share_outbox_drain.h"

#include <optional>

#include <QDir>

#include "app/diagnostics/upload_file_name.h"
#include "app/state/share_item_staging.h"
#include "share-extension/share_outbox.h"
#include "share-extension/share_plain_file.h"

namespace kandro::state {
namespace {

using share::ShareOutbox;

void log(const ShareDrainDeps& deps, const QString& line) {
  if (deps.logActivity) deps.logActivity(line);
}

// The activity log never holds the real file name.
QString neutralName(const QString& name) {
  return QString::fromStdString(diagnostics::uploadFileName(name.toStdString()));
}

void sendFileItem(const ShareDrainDeps& deps, const QString& folder, const QString& name,
                  const QString& peerId) {
  const StagedFile staged = stageSharedFile(folder, name, deps.stagingFolder);
  if (staged.path.isEmpty()) {
    log(deps, QStringLiteral("✗ shared ") + neutralName(name) + QStringLiteral(" not sent: ") +
                  staged.error);
    return;
  }
  switch (sharedFileKind(name)) {
    case SharedFileKind::photo:
      if (deps.sendMedia) deps.sendMedia(staged.path, false, peerId);
      break;
    case SharedFileKind::video:
      if (deps.sendMedia) deps.sendMedia(staged.path, true, peerId);
      break;
    case SharedFileKind::file:
      if (deps.sendFile) deps.sendFile(staged.path, peerId);
      break;
  }
}

// The first file of the entry that has another name elsewhere, which may be
// any file of the user's, the app's keys and chat store included, under a
// harmless name here. Nothing of such an entry is sent.
std::optional<QString> linkedFileOf(const QString& folder, const ShareOutbox::Entry& entry) {
  const share::UniqueFd directory = share::openRealFolder(folder);
  if (!directory.valid()) return std::nullopt;
  for (const ShareOutbox::Item& item : entry.items) {
    if (item.kind != ShareOutbox::Item::Kind::file || !item.file ||
        !ShareOutbox::isPlainName(*item.file)) {
      continue;
    }
    if (share::openPlainFileIn(directory.get(), *item.file, true).linkedElsewhere) return item.file;
  }
  return std::nullopt;
}

}  // namespace

void sendSharedItems(const ShareDrainDeps& deps) {
  if (!deps.connected || !deps.connected()) return;
  for (const auto& [folder, entry] : ShareOutbox::readEntries()) {
    if (!deps.isKnownPeer || !deps.isKnownPeer(entry.peerId)) continue;
    if (const auto linked = linkedFileOf(folder, entry)) {
      // Left where it is, for the user to look at: removing it could not
      // make it safe to send, and sending the rest would send it twice.
      log(deps, QStringLiteral("✗ shared ") + neutralName(*linked) +
                    QStringLiteral(" not sent: it is linked from elsewhere, so the share stays in "
                                   "the outbox"));
      continue;
    }
    for (const ShareOutbox::Item& item : entry.items) {
      if (item.kind == ShareOutbox::Item::Kind::text) {
        if (!item.text || item.text->isEmpty() || !deps.sendText) continue;
        // The share tool refuses such a text; one written here otherwise
        // could never arrive, and would only fill the chat and the store.
        if (item.text->toUtf8().size() > ShareOutbox::kMaxTextBytes) {
          log(deps, QStringLiteral("✗ shared text not sent: it is longer than a message carries"));
          continue;
        }
        deps.sendText(entry.peerId, *item.text);
      } else if (item.file) {
        sendFileItem(deps, folder, *item.file, entry.peerId);
      }
    }
    // Only a real folder goes: a link put in its place meanwhile stays, and
    // so does what it points to.
    if (share::openRealFolder(folder).valid()) QDir(folder).removeRecursively();
    log(deps, QStringLiteral("✓ shared items sent to ") + entry.peerId);
  }
}

}  // namespace kandro::state
