#include "app/state/share_outbox_drain.h"

#include <algorithm>

#include <QDir>

#include "share-extension/share_outbox.h"

namespace kandro::state {

using share::ShareOutbox;

void sendSharedItems(const ShareDrainDeps& deps) {
  if (!deps.connected || !deps.connected()) return;
  for (const auto& [folder, entry] : ShareOutbox::readEntries()) {
    if (!deps.isKnownPeer || !deps.isKnownPeer(entry.peerId)) continue;
    const bool holdsFiles =
        std::any_of(entry.items.begin(), entry.items.end(),
                    [](const auto& item) { return item.kind == ShareOutbox::Item::Kind::file; });
    if (holdsFiles) continue;
    for (const ShareOutbox::Item& item : entry.items) {
      if (item.text && !item.text->isEmpty()) deps.sendText(entry.peerId, *item.text);
    }
    QDir(folder).removeRecursively();
    if (deps.logActivity)
      deps.logActivity(QStringLiteral("✓ shared items sent to ") + entry.peerId);
  }
}

}  // namespace kandro::state
