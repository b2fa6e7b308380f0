// `E2EEVerifyStore`: the app's store of key verifications with peers. At most
// one run per peer (the SDK's run id and the step it is in), the peers known
// as verified, and a chat's safety code.
//
// A run moves by the SDK's verify events (handle(), fed from the verify
// callback through E2EEStatus::verificationEvent) and by what the user does
// (start, accept, confirm, cancel). Only events for the current run's id end
// it ("failed", "cancelled"); a "cancelled" of a run still `incoming` (the
// peer withdrew a request nobody answered) removes it. A confirmed match that
// the SDK refuses shows as failed. The SDK ends runs older than 120 seconds
// with a "cancelled" event; the store keeps no timer and persists nothing.
//
// The SDK calls of the runs go through the client of the app's E2EEStatus
// (VerifyCalls), taken when the user acts; with no client (none, or one
// whose handle is 0) the action ends locally and calls nothing. They run on
// the store's one worker thread, one at a time in the order they were asked
// for, so that a slow SDK never holds up the main thread; their answers come
// back to the main thread in the same order. Meanwhile the run already shows
// what the action means (`waiting` after start and accept, `confirmed` after
// a match); an answer that is no longer about the peer's current run (an
// event or another action replaced it) is dropped, and a run the SDK started
// for a request that was cancelled meanwhile is ended in the SDK. The safety
// code is read synchronously.
//
// The app builds one store at its start (app/entry) and hands it to its QML
// engine (app/client/engine_services.h). Known to QML as the singleton
// `E2EEVerifyStore`, the store the engine was given (an engine given none
// makes one of its own without a client): the screens read runs through
// stepOf() and piecesOf() and follow runsChanged and verifiedChanged.
//
// Thread safety: main thread only. The destructor waits for the SDK calls
// already asked for.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVariant>

#include "app/encryption/safety_code.h"
#include "app/encryption/verify_calls.h"

class QJSEngine;
class QQmlEngine;

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::encryption {

// One compared piece: kind 0 king … 5 pawn, colour index 0 to 7; values out
// of range are clamped when shown. Known to QML as the value type
// `verifyPiece` (k, c, color, spokenName).
struct VerifyPiece {
  Q_GADGET
  QML_VALUE_TYPE(verifyPiece)
  Q_PROPERTY(int k MEMBER k)
  Q_PROPERTY(int c MEMBER c)
  Q_PROPERTY(QColor color READ fill)
  Q_PROPERTY(QString spokenName READ spokenName)

 public:
  int k = 0;
  int c = 0;
  friend bool operator==(const VerifyPiece&, const VerifyPiece&) = default;

  static constexpr std::array<const char*, 8> kColourNames = {"red",  "orange", "yellow", "green",
                                                              "blue", "purple", "pink",   "grey"};
  static constexpr std::array<const char*, 6> kPieceNames = {"king",   "queen",  "rook",
                                                             "bishop", "knight", "pawn"};
  // The colour of a colour index, clamped to 0…7.
  static QColor color(int index);
  // The colour of this piece's index.
  QColor fill() const { return color(c); }
  // "<colour> <piece>" of the clamped values, localised in the app language
  // (the key itself when no translation exists).
  QString spokenName() const;
};

class E2EEVerifyStore : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  enum class Step { pieces, confirmed, incoming, waiting, verified, failed, cancelled };
  struct Run {
    QString id;  // empty for a run that failed to start, or whose start is on its way
    Step step = Step::waiting;
    std::vector<VerifyPiece> pieces;  // the six pieces in `pieces` and `confirmed`
    friend bool operator==(const Run&, const Run&) = default;
  };

  // Where the SDK calls go: `calls` is asked on the main thread each time the
  // user acts; null means no client. With `status`, the store follows its
  // verify and peer-key events and reads the safety code through its client
  // (none without a status); it must outlive the store.
  struct Deps {
    std::function<std::shared_ptr<VerifyCalls>()> calls;
    app::E2EEStatus* status = nullptr;
  };
  // The deps of the app's store: the calls through the client of `status`,
  // and its events.
  static Deps following(app::E2EEStatus& status);

  explicit E2EEVerifyStore(Deps deps, QObject* parent = nullptr);
  ~E2EEVerifyStore() override;

  // QML's access to the store `engine` was lent (app/client/qml_services.h);
  // the store stays owned by C++. An engine lent none gets one of its own,
  // without a client.
  static E2EEVerifyStore* create(QQmlEngine* engine, QJSEngine*);

  // The peer's current run; none without one.
  std::optional<Run> run(const QString& peer) const;
  // Removes the peer's run without telling the SDK (the screens, for a run
  // that has ended).
  Q_INVOKABLE void removeRun(const QString& peer);
  Q_INVOKABLE bool isVerified(const QString& peer) const { return verified_.count(peer) != 0; }

  Q_INVOKABLE void start(const QString& peer);
  Q_INVOKABLE void accept(const QString& peer);
  Q_INVOKABLE void confirm(const QString& peer, bool match);
  Q_INVOKABLE void cancel(const QString& peer);
  Q_INVOKABLE void refreshVerified(const QString& peer);
  // Applies one verify event (JSON {"peer","id","event","pieces"}); anything
  // that does not decode is ignored.
  void handle(const QString& event);

  // The step of the peer's run by name ("pieces", "confirmed", "incoming",
  // "waiting", "verified", "failed", "cancelled"); "" without a run.
  Q_INVOKABLE QString stepOf(const QString& peer) const;
  // The pieces of a run in `pieces` or `confirmed`, as verifyPiece values;
  // empty otherwise.
  Q_INVOKABLE QVariantList piecesOf(const QString& peer) const;

  // The safety code of the chat with `peer`; none without a client, when the
  // SDK has no code yet, when the client went away between the two texts, or
  // when the texts are not a code.
  std::optional<SafetyCode> safetyCode(const QString& peer) const;
  // The same for the screens: a safetyCode value, or undefined.
  Q_INVOKABLE QVariant safetyCodeOf(const QString& peer) const;

 signals:
  void runsChanged();
  void verifiedChanged();

 private:
  std::shared_ptr<VerifyCalls> calls() const;
  void setRun(const QString& peer, Run run);
  void setVerified(const QString& peer, bool isVerified);
  // Runs `work` on the worker, then `done` with its result on the main thread.
  template <typename Work, typename Done>
  void submit(Work work, Done done);
  // The peer's run now waits for the SDK's answer to an action: a ticket
  // that only this action's answer matches. Any later change of the run
  // takes the ticket back.
  uint64_t awaitAnswer(const QString& peer);
  // Whether the answer of `ticket` is still the one the peer's run waits for
  // (and, if so, takes it).
  bool takeAnswer(const QString& peer, uint64_t ticket);

  Deps deps_;
  std::map<QString, Run> runs_;
  std::set<QString> verified_;
  std::map<QString, uint64_t> awaited_;  // peer -> ticket of the awaited answer
  uint64_t lastTicket_ = 0;
  // Bumped by what settles the verified mark on the main thread (a
  // "verified" event, a check without a client): older answers of the SDK
  // are dropped.
  std::map<QString, uint64_t> verifiedEpoch_;
  // The SDK calls, one at a time. Declared last: destroyed (and waited for)
  // before the state the answers would touch.
  QThreadPool worker_;
};

}  // namespace kandro::encryption
