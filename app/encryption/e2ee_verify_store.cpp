#include "app/encryption/e2ee_verify_store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include <QQmlEngine>

#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"
#include "app/client/qml_services.h"
#include "app/platform/app_language.h"
#include "internal/json/json_reader.h"

namespace kandro::encryption {
namespace {

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 8> kColours = {Rgb{229, 72, 77},   Rgb{240, 138, 36}, Rgb{242, 217, 78},
                                         Rgb{48, 164, 108},  Rgb{10, 132, 255}, Rgb{142, 78, 198},
                                         Rgb{240, 108, 168}, Rgb{142, 142, 147}};

// The client of `status` the safety code is read through, null for none
// (also one whose handle is 0).
std::shared_ptr<app::KandroClient> client(const app::E2EEStatus* status) {
  std::shared_ptr<app::KandroClient> c = status ? status->client() : nullptr;
  return c && c->handle() != 0 ? c : nullptr;
}

struct Event {
  QString peer;
  QString id;
  std::string event;
  std::optional<std::vector<VerifyPiece>> pieces;
};

std::optional<Event> decodeEvent(const QString& text) {
  // One verification event of the SDK, a few short texts.
  const nlohmann::json j = kandro::json::parse(text.toStdString(), kandro::json::kDefaultLimits)
                               .value_or(nlohmann::json());
  if (!j.is_object()) return std::nullopt;
  const auto str = [&j](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  const auto peer = str("peer");
  const auto id = str("id");
  const auto event = str("event");
  if (!peer || !id || !event) return std::nullopt;
  Event out{QString::fromStdString(*peer), QString::fromStdString(*id), *event, std::nullopt};
  if (auto it = j.find("pieces"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    std::vector<VerifyPiece> pieces;
    for (const auto& p : *it) {
      if (!p.is_object()) return std::nullopt;
      auto k = p.find("k");
      auto c = p.find("c");
      if (k == p.end() || c == p.end() || !k->is_number_integer() || !c->is_number_integer()) {
        return std::nullopt;
      }
      pieces.push_back({k->get<int>(), c->get<int>()});
    }
    out.pieces = std::move(pieces);
  }
  return out;
}

}  // namespace

QColor VerifyPiece::color(int index) {
  const Rgb& rgb = kColours[static_cast<std::size_t>(std::clamp(index, 0, 7))];
  return QColor(rgb.r, rgb.g, rgb.b);
}

QString VerifyPiece::spokenName() const {
  const std::string key = std::string(kColourNames[static_cast<std::size_t>(std::clamp(c, 0, 7))]) +
                          " " + kPieceNames[static_cast<std::size_t>(std::clamp(k, 0, 5))];
  return app::localizedString(key.c_str());
}

E2EEVerifyStore::E2EEVerifyStore(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  worker_.setMaxThreadCount(1);
  if (app::E2EEStatus* status = deps_.status) {
    connect(status, &app::E2EEStatus::verificationEvent, this, &E2EEVerifyStore::handle);
    connect(status, &app::E2EEStatus::peerKeysArrived, this, &E2EEVerifyStore::refreshVerified);
  }
}

E2EEVerifyStore::~E2EEVerifyStore() { worker_.waitForDone(); }

E2EEVerifyStore::Deps E2EEVerifyStore::following(app::E2EEStatus& status) {
  return Deps{[&status] { return clientVerifyCalls(status); }, &status};
}

E2EEVerifyStore* E2EEVerifyStore::create(QQmlEngine* engine, QJSEngine*) {
  // An own one is released with the engine.
  return app::lentOrOwn<E2EEVerifyStore>(
      engine, [](QJSEngine* owner) { return new E2EEVerifyStore(Deps{}, owner); });
}

std::shared_ptr<VerifyCalls> E2EEVerifyStore::calls() const {
  return deps_.calls ? deps_.calls() : nullptr;
}

template <typename Work, typename Done>
void E2EEVerifyStore::submit(Work work, Done done) {
  worker_.start([this, work = std::move(work), done = std::move(done)] {
    auto result = work();
    // Queued on this store: answers arrive in the order the worker made them.
    QMetaObject::invokeMethod(
        this, [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
  });
}

uint64_t E2EEVerifyStore::awaitAnswer(const QString& peer) {
  awaited_[peer] = ++lastTicket_;
  return lastTicket_;
}

bool E2EEVerifyStore::takeAnswer(const QString& peer, uint64_t ticket) {
  auto it = awaited_.find(peer);
  if (it == awaited_.end() || it->second != ticket) return false;
  awaited_.erase(it);
  return true;
}

std::optional<E2EEVerifyStore::Run> E2EEVerifyStore::run(const QString& peer) const {
  auto it = runs_.find(peer);
  if (it == runs_.end()) return std::nullopt;
  return it->second;
}

void E2EEVerifyStore::setRun(const QString& peer, Run run) {
  awaited_.erase(peer);
  runs_[peer] = std::move(run);
  emit runsChanged();
}

void E2EEVerifyStore::removeRun(const QString& peer) {
  awaited_.erase(peer);
  if (runs_.erase(peer) > 0) emit runsChanged();
}

void E2EEVerifyStore::setVerified(const QString& peer, bool isVerified) {
  if (isVerified == (verified_.count(peer) != 0)) return;
  if (isVerified) {
    verified_.insert(peer);
  } else {
    verified_.erase(peer);
  }
  emit verifiedChanged();
}

void E2EEVerifyStore::start(const QString& peer) {
  std::shared_ptr<VerifyCalls> sdk = calls();
  if (!sdk) {
    setRun(peer, Run{QString(), Step::cancelled, {}});
    return;
  }
  // Waiting at once; the run's id follows once the SDK has made the run.
  setRun(peer, Run{QString(), Step::waiting, {}});
  const uint64_t ticket = awaitAnswer(peer);
  submit([sdk, peer] { return sdk->start(peer); },
         [this, sdk, peer, ticket](const std::optional<std::string>& id) {
           if (takeAnswer(peer, ticket)) {
             if (id) {
               setRun(peer, Run{QString::fromStdString(*id), Step::waiting, {}});
             } else {
               setRun(peer, Run{QString(), Step::cancelled, {}});
             }
             return;
           }
           // Cancelled or replaced before the SDK answered: the run it made
           // is nobody's, unless an event has made it the peer's run.
           if (!id) return;
           const QString made = QString::fromStdString(*id);
           const std::optional<Run> current = run(peer);
           if (current && current->id == made) return;
           worker_.start([sdk, peer, made] { sdk->confirm(peer, made, false); });
         });
}

void E2EEVerifyStore::accept(const QString& peer) {
  const std::optional<Run> current = run(peer);
  if (!current || current->step != Step::incoming) return;
  std::shared_ptr<VerifyCalls> sdk = calls();
  if (!sdk) {
    removeRun(peer);
    return;
  }
  setRun(peer, Run{current->id, Step::waiting, {}});
  const uint64_t ticket = awaitAnswer(peer);
  submit([sdk, peer, id = current->id] { return sdk->accept(peer, id); },
         [this, peer, ticket](bool taken) {
           if (takeAnswer(peer, ticket) && !taken) removeRun(peer);
         });
}

void E2EEVerifyStore::confirm(const QString& peer, bool match) {
  const std::optional<Run> current = run(peer);
  if (!current || current->step != Step::pieces) return;
  std::shared_ptr<VerifyCalls> sdk = calls();
  if (!sdk || !match) {
    if (sdk) worker_.start([sdk, peer, id = current->id] { sdk->confirm(peer, id, false); });
    setRun(peer, Run{current->id, Step::failed, {}});
    return;
  }
  setRun(peer, Run{current->id, Step::confirmed, current->pieces});
  const uint64_t ticket = awaitAnswer(peer);
  submit([sdk, peer, id = current->id] { return sdk->confirm(peer, id, true); },
         [this, peer, ticket, id = current->id](bool taken) {
           // A match the SDK did not take cannot settle the run: it shows as
           // failed rather than as confirmed for ever.
           if (takeAnswer(peer, ticket) && !taken) setRun(peer, Run{id, Step::failed, {}});
         });
}

void E2EEVerifyStore::cancel(const QString& peer) {
  const std::optional<Run> current = run(peer);
  if (!current) return;
  if (!current->id.isEmpty()) {
    if (std::shared_ptr<VerifyCalls> sdk = calls()) {
      worker_.start([sdk, peer, id = current->id] { sdk->confirm(peer, id, false); });
    }
  }
  removeRun(peer);
}

void E2EEVerifyStore::refreshVerified(const QString& peer) {
  std::shared_ptr<VerifyCalls> sdk = calls();
  if (!sdk) {
    ++verifiedEpoch_[peer];
    setVerified(peer, false);
    return;
  }
  const uint64_t epoch = verifiedEpoch_[peer];
  submit([sdk, peer] { return sdk->peerVerified(peer); },
         [this, peer, epoch](bool isVerified) {
           if (verifiedEpoch_[peer] == epoch) setVerified(peer, isVerified);
         });
}

void E2EEVerifyStore::handle(const QString& text) {
  const std::optional<Event> e = decodeEvent(text);
  if (!e) return;
  const std::optional<Run> existing = run(e->peer);
  const bool current = existing && existing->id == e->id;
  if (e->event == "incoming") {
    setRun(e->peer, Run{e->id, Step::incoming, {}});
  } else if (e->event == "pieces") {
    if (e->pieces && e->pieces->size() == 6) setRun(e->peer, Run{e->id, Step::pieces, *e->pieces});
  } else if (e->event == "verified") {
    ++verifiedEpoch_[e->peer];
    setVerified(e->peer, true);
    setRun(e->peer, Run{e->id, Step::verified, {}});
  } else if (e->event == "failed") {
    if (current) setRun(e->peer, Run{e->id, Step::failed, {}});
  } else if (e->event == "cancelled") {
    if (!current) return;
    if (existing->step == Step::incoming) {
      removeRun(e->peer);
    } else {
      setRun(e->peer, Run{e->id, Step::cancelled, {}});
    }
  }
}

std::optional<SafetyCode> E2EEVerifyStore::safetyCode(const QString& peer) const {
  std::shared_ptr<app::KandroClient> c = client(deps_.status);
  if (!c) return std::nullopt;
  const std::optional<std::string> digits = c->e2ee().safetyCode(peer);
  if (!digits) return std::nullopt;
  // The client may have closed between the two calls.
  if (c->handle() == 0) return std::nullopt;
  const std::optional<std::string> board = c->e2ee().safetyBoard(peer);
  if (!board) return std::nullopt;
  return SafetyCode::parse(*digits, *board);
}

QString E2EEVerifyStore::stepOf(const QString& peer) const {
  const std::optional<Run> r = run(peer);
  if (!r) return QString();
  switch (r->step) {
    case Step::pieces:
      return QStringLiteral("pieces");
    case Step::confirmed:
      return QStringLiteral("confirmed");
    case Step::incoming:
      return QStringLiteral("incoming");
    case Step::waiting:
      return QStringLiteral("waiting");
    case Step::verified:
      return QStringLiteral("verified");
    case Step::failed:
      return QStringLiteral("failed");
    case Step::cancelled:
      return QStringLiteral("cancelled");
  }
  return QString();
}

QVariantList E2EEVerifyStore::piecesOf(const QString& peer) const {
  QVariantList out;
  if (const std::optional<Run> r = run(peer)) {
    for (const VerifyPiece& p : r->pieces) out.append(QVariant::fromValue(p));
  }
  return out;
}

QVariant E2EEVerifyStore::safetyCodeOf(const QString& peer) const {
  const std::optional<SafetyCode> code = safetyCode(peer);
  return code ? QVariant::fromValue(*code) : QVariant();
}

}  // namespace kandro::encryption
