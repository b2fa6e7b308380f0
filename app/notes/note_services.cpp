#include "app/notes/note_services.h"

#include "app/client/app_notifications.h"
#include "app/store/storage_service.h"

namespace kandro::notes {

NoteServices::NoteServices(Deps deps, QObject* parent)
    : QObject(parent),
      output_(std::move(deps.output)),
      storage_(deps.storage),
      callIsIdle_(deps.callIsIdle),
      chain_(std::make_unique<MediaChain>()) {
  VoicePlayer::Deps playerDeps;
  playerDeps.output = output_.get();
  playerDeps.callIsIdle = callIsIdle_;
  playerDeps.cacheFolder = deps.cacheFolder;
  playerDeps.notices = deps.notices;
  player_ = std::make_unique<VoicePlayer>(std::move(playerDeps));
  player_->onWaveform = [this](const QString& fileId, const QByteArray& levels) {
    keepLevels(fileId, levels);
  };
  if (deps.notices != nullptr) {
    connect(deps.notices, &app::AppNotifications::mediaPlayed, this,
            [this](const QString& fileId) { chain_->markHeard(fileId); });
    connect(deps.notices, &app::AppNotifications::mediaFinished, this, &NoteServices::noteFinished);
  }
}

NoteServices::~NoteServices() {
  // The player stops its output before the output goes.
  player_.reset();
  output_.reset();
}

bool NoteServices::keepLevels(const QString& fileId, const QByteArray& levels) {
  if (!storage_ || fileId.isEmpty() || levels.isEmpty()) return false;
  bool changed = false;
  for (const store::MessagePtr& m : storage_->files().mediaMessages(fileId.toStdString())) {
    if (m->mediaType() != "voice") continue;
    if (m->mediaThumb() && !m->mediaThumb()->empty()) continue;
    m->setMediaThumb(store::Bytes(levels.begin(), levels.end()));
    changed = true;
  }
  if (!changed) return false;
  // The store announces each chat whose rows got the levels.
  storage_->saveChanges();
  return true;
}

}  // namespace kandro::notes
