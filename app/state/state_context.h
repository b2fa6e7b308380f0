// `StateContext`: what every part of the app state works with: the chat view
// model's surface, the store, the clock, the encryption marks, the user
// defaults and the log line. The app state owns it; its parts hold it by
// reference and never outlive it.
//
// Thread safety: main thread only, like the app state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "app/state/state_clock.h"
#include "app/state/state_links.h"
#include "app/store/storage_service.h"

class QSettings;

namespace kandro::state {

struct StateContext {
  ChatHost& host;
  store::StorageService& storage;
  std::shared_ptr<StateClock> clock;
  // None when end-to-end encryption is absent.
  EncryptionMarks* marks = nullptr;
  // The user defaults; the application's default settings when empty.
  QString settingsFile;
  // Receives each log line after it is written to the standard output.
  std::function<void(const std::string&)> logHandler;

  // "[AppViewModel] " + `text` on the standard output and to the handler.
  void log(const std::string& text) const;
  std::unique_ptr<QSettings> settings() const;
  bool readReceiptsEnabled() const;
  // A wire time in milliseconds; now when the wire gave none.
  Date timestampFromMillis(std::int64_t ts) const;
};

}  // namespace kandro::state
