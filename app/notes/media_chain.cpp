#include "app/notes/media_chain.h"

#include "app/client/app_notifications.h"
#include "app/media/prep/media_folders.h"
#include "app/notes/voice_player.h"

namespace kandro::notes {

void MediaChain::setPlayRequest(const QString& fileId) {
  if (playRequest_ == fileId) return;
  playRequest_ = fileId;
  emit playRequestChanged();
}

void MediaChain::countRecording() {
  ++recordings_;
  emit recordingsChanged();
}

void MediaChain::markHeard(const QString& fileId) {
  if (heard_.contains(fileId)) return;
  heard_.insert(fileId);
  emit heardChanged();
}

ResolveMediaPath defaultResolveMediaPath() {
  return [](const std::optional<std::string>& stored) { return media::resolveMediaPath(stored); };
}

std::optional<ChainStep> nextInChain(const std::vector<store::UIChatMessage>& rows,
                                     const std::string& finishedFileId,
                                     const ResolveMediaPath& resolve) {
  std::vector<const store::UIChatMessage::MediaInfo*> notes;
  for (const store::UIChatMessage& row : rows) {
    const auto* media = std::get_if<store::UIChatMessage::Media>(&row.kind);
    if (media && (media->info.type == "voice" || media->info.type == "video_note")) {
      notes.push_back(&media->info);
    }
  }
  auto it = std::find_if(notes.begin(), notes.end(),
                         [&](const auto* info) { return info->fileId == finishedFileId; });
  if (it == notes.end()) return std::nullopt;
  for (++it; it != notes.end(); ++it) {
    if (!(*it)->localPath) continue;
    if (std::optional<std::string> path = resolve((*it)->localPath)) return ChainStep{**it, *path};
  }
  return std::nullopt;
}

void continueChain(const std::vector<store::UIChatMessage>& rows, const QString& finishedFileId,
                   VoicePlayer& player, MediaChain& chain, const ResolveMediaPath& resolve) {
  if (player.isPlaying()) return;
  const std::optional<ChainStep> next = nextInChain(rows, finishedFileId.toStdString(), resolve);
  if (!next) return;
  if (next->info.type == "voice") {
    playVoiceNote(next->info, next->path, player);
    return;
  }
  chain.setPlayRequest(QString::fromStdString(next->info.fileId));
}

void announcePlayed(app::AppNotifications* bus, const store::UIChatMessage::MediaInfo& info) {
  if (bus == nullptr) return;
  info.postMediaPlayed([bus](const std::string& fileId) {
    bus->post([id = QString::fromStdString(fileId)](app::AppNotifications& b) {
      emit b.mediaPlayed(id);
    });
  });
}

void playVoiceNote(const store::UIChatMessage::MediaInfo& info, const std::string& path,
                   VoicePlayer& player) {
  announcePlayed(player.notices(), info);
  player.toggle(QString::fromStdString(info.fileId), QString::fromStdString(path));
}

}  // namespace kandro::notes
