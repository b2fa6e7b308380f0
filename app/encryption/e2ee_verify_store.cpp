#include "app/encryption/e2ee_verify_store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/client/app_language.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"

namespace kandro::encryption {
namespace {

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 8> kColours = {Rgb{229, 72, 77},   Rgb{240, 138, 36}, Rgb{242, 217, 78},
                                         Rgb{48, 164, 108},  Rgb{10, 132, 255}, Rgb{142, 78, 198},
                                         Rgb{240, 108, 168}, Rgb{142, 142, 147}};

// The client to call through, null for none (also one whose handle is 0).
std::shared_ptr<app::KandroClient> client() {
  std::shared_ptr<app::KandroClient> c = app::E2EEStatus::shared().client();
  return c && c->handle() != 0 ? c : nullptr;
}

struct Event {
  QString peer;
  QString id;
  std::string event;
  std::optional<std::vector<VerifyPiece>> pieces;
};

std::optional<Event> decodeEvent(const QString& text) {
  const nlohmann::json j = nlohmann::json::parse(text.toStdString(), nullptr, false);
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

E2EEVerifyStore& E2EEVerifyStore::shared() {
  static E2EEVerifyStore* store = new E2EEVerifyStore();  // lives for the process
  return *store;
}

E2EEVerifyStore::E2EEVerifyStore() {
  app::E2EEStatus& status = app::E2EEStatus::shared();
  connect(&status, &app::E2EEStatus::verificationEvent, this, &E2EEVerifyStore::handle);
  connect(&status, &app::E2EEStatus::peerKeysArrived, this, &E2EEVerifyStore::refreshVerified);
}

std::optional<E2EEVerifyStore::Run> E2EEVerifyStore::run(const QString& peer) const {
  auto it = runs_.find(peer);
  if (it == runs_.end()) return std::nullopt;
  return it->second;
}

void E2EEVerifyStore::setRun(const QString& peer, Run run) {
  runs_[peer] = std::move(run);
  emit runsChanged();
}

void E2EEVerifyStore::removeRun(const QString& peer) {
  if (runs_.erase(peer) > 0) emit runsChanged();
}

void E2EEVerifyStore::start(const QString& peer) {
  std::optional<std::string> id;
  if (auto c = client()) id = c->e2eeVerifyStart(peer);
  if (id) {
    setRun(peer, Run{QString::fromStdString(*id), Step::waiting, {}});
  } else {
    setRun(peer, Run{QString(), Step::cancelled, {}});
  }
}

void E2EEVerifyStore::accept(const QString& peer) {
  const std::optional<Run> current = run(peer);
  if (!current || current->step != Step::incoming) return;
  auto c = client();
  if (c && c->e2eeVerifyAccept(peer, current->id)) {
    setRun(peer, Run{current->id, Step::waiting, {}});
  } else {
    removeRun(peer);
  }
}

void E2EEVerifyStore::confirm(const QString& peer, bool match) {
  const std::optional<Run> current = run(peer);
  if (!current || current->step != Step::pieces) return;
  bool taken = false;
  if (auto c = client()) taken = c->e2eeVerifyConfirm(peer, current->id, match);
  // A match the SDK did not take cannot settle the run: it shows as failed
  // rather than as confirmed for ever.
  if (match && taken) {
    setRun(peer, Run{current->id, Step::confirmed, current->pieces});
  } else {
    setRun(peer, Run{current->id, Step::failed, {}});
  }
}

void E2EEVerifyStore::cancel(const QString& peer) {
  const std::optional<Run> current = run(peer);
  if (!current) return;
  if (!current->id.isEmpty()) {
    if (auto c = client()) c->e2eeVerifyConfirm(peer, current->id, false);
  }
  removeRun(peer);
}

void E2EEVerifyStore::refreshVerified(const QString& peer) {
  auto c = client();
  const bool isVerified = c && c->e2eePeerVerified(peer);
  if (isVerified == (verified_.count(peer) != 0)) return;
  if (isVerified) {
    verified_.insert(peer);
  } else {
    verified_.erase(peer);
  }
  emit verifiedChanged();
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
    if (verified_.insert(e->peer).second) emit verifiedChanged();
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
  std::shared_ptr<app::KandroClient> c = client();
  if (!c) return std::nullopt;
  const std::optional<std::string> digits = c->e2eeSafetyCode(peer);
  if (!digits) return std::nullopt;
  // The client may have closed between the two calls.
  if (c->handle() == 0) return std::nullopt;
  const std::optional<std::string> board = c->e2eeSafetyBoard(peer);
  if (!board) return std::nullopt;
  return SafetyCode::parse(*digits, *board);
}

}  // namespace kandro::encryption
