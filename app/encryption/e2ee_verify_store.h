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
// Every call goes to the SDK through the client of E2EEStatus::shared(); with
// no client (none, or one whose handle is 0) it calls nothing.
//
// Thread safety: main thread only; shared() is made there on first use and
// lives for the process.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <QColor>
#include <QObject>
#include <QString>

#include "app/encryption/safety_code.h"

namespace kandro::encryption {

// One compared piece: kind 0 king … 5 pawn, colour index 0 to 7; values out
// of range are clamped when shown.
struct VerifyPiece {
  int k = 0;
  int c = 0;
  friend bool operator==(const VerifyPiece&, const VerifyPiece&) = default;

  static constexpr std::array<const char*, 8> kColourNames = {"red",  "orange", "yellow", "green",
                                                              "blue", "purple", "pink",   "grey"};
  static constexpr std::array<const char*, 6> kPieceNames = {"king",   "queen",  "rook",
                                                             "bishop", "knight", "pawn"};
  // The colour of a colour index, clamped to 0…7.
  static QColor color(int index);
  // "<colour> <piece>" of the clamped values, localised in the app language
  // (the key itself when no translation exists).
  QString spokenName() const;
};

class E2EEVerifyStore : public QObject {
  Q_OBJECT

 public:
  enum class Step { pieces, confirmed, incoming, waiting, verified, failed, cancelled };
  struct Run {
    QString id;  // empty for a run that failed to start
    Step step = Step::waiting;
    std::vector<VerifyPiece> pieces;  // the six pieces in `pieces` and `confirmed`
    friend bool operator==(const Run&, const Run&) = default;
  };

  static E2EEVerifyStore& shared();

  // The peer's current run; none without one.
  std::optional<Run> run(const QString& peer) const;
  // Removes the peer's run without telling the SDK (the screens, for a run
  // that has ended).
  void removeRun(const QString& peer);
  bool isVerified(const QString& peer) const { return verified_.count(peer) != 0; }

  void start(const QString& peer);
  void accept(const QString& peer);
  void confirm(const QString& peer, bool match);
  void cancel(const QString& peer);
  void refreshVerified(const QString& peer);
  // Applies one verify event (JSON {"peer","id","event","pieces"}); anything
  // that does not decode is ignored.
  void handle(const QString& event);

  // The safety code of the chat with `peer`; none without a client, when the
  // SDK has no code yet, when the client went away between the two texts, or
  // when the texts are not a code.
  std::optional<SafetyCode> safetyCode(const QString& peer) const;

 signals:
  void runsChanged();
  void verifiedChanged();

 private:
  E2EEVerifyStore();
  void setRun(const QString& peer, Run run);

  std::map<QString, Run> runs_;
  std::set<QString> verified_;
};

}  // namespace kandro::encryption
