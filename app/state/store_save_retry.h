// `StoreSaveRetry`: saves again what a failed save of the chat store left
// pending.
//
// A save that fails (a full disk, an I/O error) keeps its changes in the
// store's context, and every later save tries them again; this brings the
// next try forward to a fixed delay after the failure, so that rows saved
// while the disk was full reach the file once there is room even when nothing
// else is saved. A try that fails again restarts the delay.
//
// Thread safety: a main-thread object, like the store it saves.
#pragma once

#include <chrono>

#include <QObject>
#include <QTimer>

#include "app/store/storage_service.h"

namespace kandro::state {

class StoreSaveRetry : public QObject {
  Q_OBJECT

 public:
  StoreSaveRetry(store::StorageService& storage, std::chrono::milliseconds delay,
                 QObject* parent = nullptr);

  // For `StorageOptions::saveFailed`: (re)starts the delay.
  void saveFailed();
  bool isScheduled() const { return timer_.isActive(); }

 signals:
  // A try ran; `saved` tells whether nothing is pending any more.
  void retried(bool saved);

 private:
  store::StorageService& storage_;
  QTimer timer_;
};

}  // namespace kandro::state
