// `TermsCheck`: whether the signed-in user has accepted the current terms,
// and so whether the terms gate shows (`pending`). A version stored for the
// user answers at once; without one the service is asked and its answer
// stored. A version counts when it does not sort before `kTermsVersion`.
//
// Thread safety: main thread only; the client answers there.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>

#include "app/client/terms_version.h"
#include "app/state/state_context.h"

namespace kandro::state {

class TermsCheck : public QObject {
  Q_OBJECT

 public:
  // The current terms version.
  static constexpr const char* kTermsVersion = app::kCurrentTermsVersion;

  // `pendingChanged` runs after each change of `pending`.
  TermsCheck(StateContext& context, std::function<void()> pendingChanged, QObject* parent = nullptr)
      : QObject(parent), context_(context), pendingChanged_(std::move(pendingChanged)) {}

  bool pending() const { return pending_; }
  void setPending(bool pending) {
    if (pending_ == pending) return;
    pending_ = pending;
    pendingChanged_();
  }
  void check();
  // `done` (optional) receives whether the service confirmed a current version.
  void accept(std::function<void(bool)> done = {});

 private:
  std::optional<std::string> acceptedVersion(const std::string& userId) const;
  void storeAcceptedVersion(const std::string& userId, const std::string& version);

  StateContext& context_;
  std::function<void()> pendingChanged_;
  bool pending_ = false;
};

}  // namespace kandro::state
