// What the file bubbles of a chat read of the chat view model and what their
// controls ask of it: the control a file row shows, its info line, the live
// figures of a running transfer, and download, cancel, resend and open.
//
// `revision` changes whenever the view model publishes transfer progress,
// expired files or its own id; bindings that read through the functions
// name it so that they are evaluated again.
//
// Thread safety: main thread only, like the view model.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/chat/rows/message_rows_services.h"

// The input's class, for the meta-object code only.
Q_MOC_INCLUDE("app/chat/chat_view_model.h")

namespace kandro::chat {

class ChatViewModel;

class FileTransfers : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // What the transfers take from the app (`MessageRowsServices`); set once
  // by their screen.
  Q_PROPERTY(kandro::chat::MessageRowsServices* services READ services WRITE setServices NOTIFY
                 servicesChanged REQUIRED)
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel WRITE setChatViewModel
                 NOTIFY chatViewModelChanged)
  Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

 public:
  using QObject::QObject;

  MessageRowsServices* services() const { return services_; }
  void setServices(MessageRowsServices* services);
  ChatViewModel* chatViewModel() const;
  void setChatViewModel(ChatViewModel* vm);
  int revision() const { return revision_; }

  // The control of a file row: "resend", "expiredNote", "download",
  // "downloadProgress", "uploadProgress" or "open".
  Q_INVOKABLE QString control(const QString& state, const QString& fileId, const QString& sender,
                              const QString& localPath) const;
  // The path "Open" opens: `localPath`, else the recorded download path.
  Q_INVOKABLE QString openPath(const QString& fileId, const QString& localPath) const;
  // "12 KB · Done · 1.5 MB/s": the size, the state's label and, for a
  // finished transfer with a recorded average, its speed; for a ready file
  // whose transfer a lost connection cut off, that it was interrupted.
  Q_INVOKABLE QString infoLine(double size, const QString& state, const QString& fileId) const;
  // The progress column: "done / total", the speed line ("" for none) and
  // the bar's fraction; missing figures give 0 done, `size` as total.
  Q_INVOKABLE QString countLine(const QString& fileId, double size) const;
  Q_INVOKABLE QString speedLine(const QString& fileId) const;
  Q_INVOKABLE double fraction(const QString& fileId) const;

  // A media bubble's progress: the fraction while a transfer of the file
  // reports one, else -1.
  Q_INVOKABLE double mediaProgress(const QString& fileId) const;

  Q_INVOKABLE void download(const QString& fileId);
  Q_INVOKABLE void downloadMedia(const QString& fileId);
  Q_INVOKABLE void retryMedia(const QString& fileId);
  // A channel post's attachment (the view model skips what is on disk,
  // running or unknown).
  Q_INVOKABLE void downloadPostMedia(const QString& fileId);
  Q_INVOKABLE void cancelDownload(const QString& fileId);
  Q_INVOKABLE void cancelUpload(const QString& fileId);
  Q_INVOKABLE void resend(const QString& fileId, const QString& name);
  // Shows the file in the app's preview window, the one its engine was
  // given (none: nothing opens).
  Q_INVOKABLE void openFile(const QString& path);

  // The label of a file state in the app language ("Ready", "Downloading...",
  // "Uploading...", "Done").
  static QString stateLabel(const QString& state);

 signals:
  void servicesChanged();
  void chatViewModelChanged();
  void revisionChanged();

 private:
  void bump();

  MessageRowsServices* services_ = nullptr;
  QPointer<ChatViewModel> vm_;
  int revision_ = 0;
};

}  // namespace kandro::chat
