// `E2EEVerifyStore`: the app's store of key verifications with peers. For
// now it fetches a chat's safety code; the runs join it later.
//
// Every call goes to the SDK through the client of E2EEStatus::shared(); with
// no client (none, or one whose handle is 0) it answers nothing and calls
// nothing.
//
// Thread safety: main thread only; shared() is made there on first use and
// lives for the process.
#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "app/encryption/safety_code.h"

namespace kandro::encryption {

class E2EEVerifyStore : public QObject {
  Q_OBJECT

 public:
  static E2EEVerifyStore& shared();

  // The safety code of the chat with `peer`; none without a client, when the
  // SDK has no code yet, when the client went away between the two texts, or
  // when the texts are not a code.
  std::optional<SafetyCode> safetyCode(const QString& peer) const;

 private:
  E2EEVerifyStore() = default;
};

}  // namespace kandro::encryption
