// The terms-of-use gate: `TermsGateModel`, the state of the gate's two
// buttons, over the terms rules the app state shares (app/client/terms_rules.h).
//
// Thread safety: `TermsGateModel` lives on the main thread.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/client/terms_rules.h"

namespace kandro::account {

inline constexpr const char* kCurrentTermsVersion = app::kCurrentTermsVersion;
using app::acceptedTermsVersion;
using app::parseTermsReply;
using app::rememberAcceptedTerms;
using app::termsVersionIsOutdated;

class TermsGateModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::account::TermsSurface* appVM READ appVM WRITE setAppVM NOTIFY appVMChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)

 public:
  explicit TermsGateModel(QObject* parent = nullptr) : QObject(parent) {}

  TermsSurface* appVM() const { return appVM_; }
  void setAppVM(TermsSurface* vm);
  bool busy() const { return busy_; }
  bool failed() const { return failed_; }

  // Starts an acceptance; ignored while one is in flight.
  Q_INVOKABLE void accept();
  // Closes the gate (termsPending false), then asks for the sign-out.
  Q_INVOKABLE void signOut();

 signals:
  void appVMChanged();
  void busyChanged();
  void failedChanged();
  void signOutRequested();

 private:
  void setBusy(bool v);
  void setFailed(bool v);
  void acceptFinished(bool accepted);

  QPointer<TermsSurface> appVM_;
  bool busy_ = false;
  bool failed_ = false;
};

}  // namespace kandro::account
