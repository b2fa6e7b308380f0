// `ClientConfig`: the settings one SDK client is made with: where and how it
// connects, with which access token and for which user. The chat view model
// fills one for every new session; `KandroClient` turns it into the SDK's
// configuration document.
#pragma once

#include <QString>

namespace kandro::app {

struct ClientConfig {
  QString addr;
  QString token;
  QString mode;
  bool insecure = false;
  QString downloadDir;
  bool autoDownload = false;  // carried with the settings; not read by the wrapper
  bool debug = false;
  // Not part of the document: gates encryption and the dedup cursors, and is
  // the keychain account of the cursors.
  QString userId;
  QString echConfig;  // empty when none
};

}  // namespace kandro::app
