// `EmailChangeConfirmViewModel`: confirms an e-mail change with the identity
// service for the token of an opened confirmation link, and publishes the
// phase that `EmailChangeConfirmView` shows.
//
// The root window owns one model for its whole life and resets it for each
// new token before it calls `redeem`. `isRedeeming` and `succeeded` guard
// against a second redeem until the next reset; two redeems started across a
// reset both run, and the one that ends last decides the phase.
//
// Thread safety: main thread only; the exchange runs on the identity queue.
#pragma once

#include <functional>

#include <QtQml/qqmlregistration.h>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include "internal/errors/result.h"

namespace kandro::account {

class EmailChangeConfirmViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  Q_PROPERTY(QString failureText READ failureText NOTIFY phaseChanged)

 public:
  enum class Phase { Redeeming, Success, Failed };
  Q_ENUM(Phase)

  // Runs the change-e-mail confirmation for a trimmed token and answers on
  // the main thread unless `context` is gone.
  using Exchange = std::function<void(const QString& token, QObject* context,
                                      std::function<void(Result<QJsonObject>)> done)>;

  explicit EmailChangeConfirmViewModel(QObject* parent = nullptr);
  EmailChangeConfirmViewModel(Exchange exchange, QObject* parent = nullptr);

  Phase phase() const { return phase_; }
  // The message of the failed phase, shown as it is; empty otherwise.
  QString failureText() const { return failureText_; }
  bool isRedeeming() const { return isRedeeming_; }
  bool succeeded() const { return succeeded_; }

  // Back to the redeeming phase with both guards clear, for a new token.
  Q_INVOKABLE void reset();
  // Confirms the change for `token`. Nothing happens while a redeem runs or
  // after a success; a token that is empty once trimmed fails with a message
  // at once, so the sheet never waits for an exchange that did not start.
  Q_INVOKABLE void redeem(const QString& token);

  // The message of a failed confirmation.
  static QString failureTextFor(const Error& error);

 signals:
  void phaseChanged();

 private:
  void setPhase(Phase phase, const QString& failure = {});

  Exchange exchange_;
  Phase phase_ = Phase::Redeeming;
  QString failureText_;
  bool isRedeeming_ = false;
  bool succeeded_ = false;
};

}  // namespace kandro::account
