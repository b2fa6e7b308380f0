// `EncryptionPromptsModel`: when the main window raises the encryption
// prompts over whatever it shows. The link sheet opens on the first change
// of this device's state to "needs_link" in the window's life; a change to
// "ready" closes it, and 60 seconds later offers to protect the chats with a
// recovery phrase when the offer is due: the state is still "ready", no key
// backup exists, and the last offer ("protectChatsOfferedAt", seconds since
// 1970) is more than seven days old. Opening the offer stores its time.
//
// The clock and the 60-second wait are handed in, so that tests run them by
// hand.
//
// Thread safety: main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include "app/client/protect_chats_offer.h"

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::encryption {

class EncryptionPromptsModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(bool linking READ linking WRITE setLinking NOTIFY linkingChanged)
  Q_PROPERTY(bool protecting READ protecting WRITE setProtecting NOTIFY protectingChanged)
  // The "Encryption Is On" notice; closing it clears the status' flag.
  Q_PROPERTY(bool showUpdateOtherDevices READ showUpdateOtherDevices WRITE setShowUpdateOtherDevices
                 NOTIFY showUpdateOtherDevicesChanged)

 public:
  static constexpr std::chrono::seconds kOfferDelay{60};

  struct Deps {
    // Seconds since 1970, fractional.
    std::function<double()> now;
    // Runs `then` once `delay` has passed, on the main thread.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> then)> after;
    // The status' state and backup state; the default reads the status
    // given (setE2EEStatus(), or its QML engine's; "" without one).
    std::function<QString()> state;
    std::function<QString()> backupState;
  };

  explicit EncryptionPromptsModel(QObject* parent = nullptr);
  EncryptionPromptsModel(Deps deps, QObject* parent = nullptr);
  // The encryption status it follows (none: as without encryption); it must
  // outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  bool linking() const { return linking_; }
  void setLinking(bool on);
  bool protecting() const { return protecting_; }
  void setProtecting(bool on);
  bool showUpdateOtherDevices() const;
  void setShowUpdateOtherDevices(bool on);

  // Whether the offer to protect the chats is due now.
  bool shouldOffer() const;
  // The status reported `state` (the status publishes every event; only a
  // change of the value counts).
  void stateReported(const QString& state);

 signals:
  void linkingChanged();
  void protectingChanged();
  void showUpdateOtherDevicesChanged();

 private:
  app::E2EEStatus* status_ = nullptr;
  std::vector<QMetaObject::Connection> statusConnections_;
  Deps deps_;
  QString lastState_;
  bool linking_ = false;
  bool askedToLink_ = false;
  bool protecting_ = false;
};

}  // namespace kandro::encryption
