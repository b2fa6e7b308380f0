// The order of the media a user sends to one chat. Each upload hands its
// message to the service when it completes, and the files are prepared side
// by side (a video takes longer than a photo), so sends that started together
// would reach the peer in any order. Here the sends to one peer start one
// after another, each when its file is ready and the one before it has ended.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>

#include <QString>

#include "app/store/media_payload.h"

namespace kandro::chat {

class MediaSendQueue {
 public:
  struct Send {
    QString peer;
    QString path;
    store::MediaPayload payload;
  };

  // Holds the place of a send whose file is still being prepared.
  void reserve(const QString& peer, const std::string& fileId);
  // The file of `send` is ready (with or without a reserved place). Returns
  // the send to start now, if the peer's line is free for one.
  std::optional<Send> ready(Send send);
  // The preparation of `fileId` failed: its place is given up.
  std::optional<Send> drop(const QString& peer, const std::string& fileId);
  // The upload that was started for `peer` has ended, either way.
  std::optional<Send> finished(const QString& peer);

  bool idle() const { return lines_.empty(); }

 private:
  struct Entry {
    std::string fileId;
    std::optional<Send> send;
  };
  struct Line {
    std::deque<Entry> waiting;
    bool uploading = false;
  };
  std::optional<Send> next(const QString& peer);

  std::map<QString, Line> lines_;
};

}  // namespace kandro::chat
