// MediaChain: what the screens share to listen on from one note to the next:
// the notes heard in this run of the app, the video note asked to play next,
// and a counter of started recordings (video-note players pause when it
// changes). Also the walk that picks the note after a finished one, and the
// two ways a voice note starts: the bubble's tap and the chain.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSet>
#include <QString>

#include "app/store/ui_chat_message.h"

namespace kandro::app {
class AppNotifications;
}

namespace kandro::notes {

class VoicePlayer;

class MediaChain : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the app's one media chain")
  Q_PROPERTY(QString playRequest READ playRequest WRITE setPlayRequest NOTIFY playRequestChanged)
  Q_PROPERTY(int recordings READ recordings NOTIFY recordingsChanged)

 public:
  explicit MediaChain(QObject* parent = nullptr) : QObject(parent) {}

  QString playRequest() const { return playRequest_; }
  void setPlayRequest(const QString& fileId);
  int recordings() const { return recordings_; }
  // A recording has just started.
  void countRecording();
  Q_INVOKABLE bool heard(const QString& fileId) const { return heard_.contains(fileId); }
  void markHeard(const QString& fileId);

 signals:
  void heardChanged();
  void playRequestChanged();
  void recordingsChanged();

 private:
  QSet<QString> heard_;
  QString playRequest_;
  int recordings_ = 0;
};

// The stored path when its file exists, else re-anchored under the current
// media folder; nothing when no file is found.
using ResolveMediaPath =
    std::function<std::optional<std::string>(const std::optional<std::string>&)>;
ResolveMediaPath defaultResolveMediaPath();

struct ChainStep {
  store::UIChatMessage::MediaInfo info;
  std::string path;  // where the note's file is now
};

// The first downloaded voice or video note after `finishedFileId` among the
// media rows of `rows`, in list order, sent or received, heard or not.
// Nothing when the finished note is not there or no later note has its file.
std::optional<ChainStep> nextInChain(const std::vector<store::UIChatMessage>& rows,
                                     const std::string& finishedFileId,
                                     const ResolveMediaPath& resolve);

// Continues after `finishedFileId`: a voice note is announced (on the
// player's bus) and played, a video note is asked for through playRequest.
// Nothing while a note plays.
void continueChain(const std::vector<store::UIChatMessage>& rows, const QString& finishedFileId,
                   VoicePlayer& player, MediaChain& chain, const ResolveMediaPath& resolve);

// Announces a received voice or video note as played ("mediaPlayed") on
// `bus`; nothing without one.
void announcePlayed(app::AppNotifications* bus, const store::UIChatMessage::MediaInfo& info);

// Announces a received note as played ("mediaPlayed", on the player's bus)
// and toggles it in the player from the file at `path`.
void playVoiceNote(const store::UIChatMessage::MediaInfo& info, const std::string& path,
                   VoicePlayer& player);

}  // namespace kandro::notes
