// `MessageRowsServices`: what the message rows take from the app, as
// `MessageRowsServices` in QML: the file preview the file and media bubbles
// open their files in. One is made for each engine by whoever builds it
// (app::giveServices, app/client/qml_services.h); the chat's file transfers
// take it as a required property.
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QJSEngine;
class QQmlEngine;

namespace kandro::media {
class FilePreview;
}  // namespace kandro::media

namespace kandro::chat {

class MessageRowsServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Null (a screen test's): a file asked to open opens nowhere.
  // The preview must outlive the engine these are given to.
  explicit MessageRowsServices(media::FilePreview* filePreview) : filePreview_(filePreview) {}

  // The ones `engine` was given.
  static MessageRowsServices* create(QQmlEngine* engine, QJSEngine*);

  media::FilePreview* filePreview() const { return filePreview_; }

 private:
  media::FilePreview* filePreview_;
};

}  // namespace kandro::chat
