// The terms-of-use gate: the remembered accepted version per user, the
// reading of the service's terms reply, and `TermsGateModel`, the state of
// the gate's two buttons.
//
// Versions are dates "YYYY-MM-DD" compared as text; one that sorts before the
// current version counts as not accepted.
//
// Thread safety: the free functions are safe from any thread (each opens its
// own settings handle); `TermsGateModel` lives on the main thread.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/state/terms_version.h"

namespace kandro::account {

inline constexpr const char* kCurrentTermsVersion = state::kCurrentTermsVersion;
inline constexpr const char* kTermsAcceptedKeyPrefix = "kandro_terms_accepted_";

// The version remembered for `userId`, or no value when none is stored.
std::optional<QString> acceptedTermsVersion(const QSettings& settings, const QString& userId);
void rememberAcceptedTerms(QSettings& settings, const QString& userId, const QString& version);
// Whether `version` sorts before the current version.
bool termsVersionIsOutdated(const QString& version);

// The version a terms reply reports: no value for a missing reply, text that
// is not a JSON object, or an object with "error"; the empty text when
// "terms_version" is missing or not text.
std::optional<QString> parseTermsReply(const std::optional<QString>& reply);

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
