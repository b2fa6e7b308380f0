#include "app/state/store_save_retry.h"

namespace kandro::state {

StoreSaveRetry::StoreSaveRetry(store::StorageService& storage, std::chrono::milliseconds delay,
                               QObject* parent)
    : QObject(parent), storage_(storage) {
  timer_.setSingleShot(true);
  timer_.setInterval(delay);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // A failure calls `saveFailed` again from inside, which restarts the delay.
    if (storage_.hasUnsavedChanges()) storage_.saveChanges();
    emit retried(!storage_.hasUnsavedChanges());
  });
}

void StoreSaveRetry::saveFailed() { timer_.start(); }

}  // namespace kandro::state
