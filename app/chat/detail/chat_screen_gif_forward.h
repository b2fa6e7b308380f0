// `ChatScreenGifForward`: the GIF forward sheet of the open chat screen
// (`ChatDetailState::gifForward`): a GIF chosen for forwarding in the media
// picker waits here until the forward sheet's pick sends it to another chat
// or the sheet closes.
//
// Thread safety: main thread only, like the screen that owns it. A delayed
// opening is dropped when the part is gone.
#pragma once

#include <chrono>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/store/uuid.h"

namespace kandro::chat {

class ScreenChat;

class ChatScreenGifForward : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The GIF forward sheet of a ChatDetailState")
  // The GIF waiting in the sheet: its local path, "" while none waits.
  Q_PROPERTY(QString gifToForward READ gifToForward NOTIFY gifToForwardChanged)

 public:
  // How long after the picker's "Forward" the sheet opens.
  static constexpr std::chrono::milliseconds kGifForwardDelay{400};

  ChatScreenGifForward(const ScreenChat& screen, QObject* parent);

  // "Forward" of a GIF in the media picker, which has closed itself: the
  // sheet opens for `path` (a local file path or file URL) after
  // `kGifForwardDelay`, also when the user did something else meanwhile.
  Q_INVOKABLE void requestGifForward(const QString& path);
  QString gifToForward() const { return gif_ ? gif_->path : QString(); }
  // The sheet's pick: the GIF goes to the chat of `to` as an animated
  // picture (a clip when its extension is not "gif"); the open chat's
  // composer is left alone.
  Q_INVOKABLE void forwardGIF(const QString& to);
  // The sheet closed, by a pick or not.
  Q_INVOKABLE void dismissGifForward();
  // Whether a forwarded GIF file goes out as a video clip: any extension
  // but "gif", compared in lower case.
  static bool forwardedGifIsVideo(const QString& path);

 signals:
  void gifToForwardChanged();

 private:
  // The GIF of the sheet, new for each forward.
  struct ForwardedGIF {
    store::Uuid id;
    QString path;
  };

  const ScreenChat& screen_;
  std::optional<ForwardedGIF> gif_;
};

}  // namespace kandro::chat
