#include "app/state/share_outbox_drain.h"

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

void sendFileItem(const ShareDrainDeps& deps, const QString& folder, const QString& name,
                  const QString& peerId) {
  const StagedFile staged = stageSharedFile(folder, name, deps.stagingFolder);
  if (staged.path.isEmpty()) {
    // The activity log never holds the real file name.
    const QString neutral = QString::fromStdString(diagnostics::uploadFileName(name.toStdString()));
    log(deps, QStringLiteral("✗ shared ") + neutral + QStringLiteral(" not sent: ") + staged.error);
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

}  // namespace

void sendSharedItems(const ShareDrainDeps& deps) {
  if (!deps.connected || !deps.connected()) return;
  for (const auto& [folder, entry] : ShareOutbox::readEntries()) {
    if (!deps.isKnownPeer || !deps.isKnownPeer(entry.peerId)) continue;
    for (const ShareOutbox::Item& item : entry.items) {
      if (item.kind == ShareOutbox::Item::Kind::text) {
        if (item.text && !item.text->isEmpty() && deps.sendText) {
          deps.sendText(entry.peerId, *item.text);
        }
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
