#include "app/calls/active_call_model.h"

#include <QQmlEngine>

#include "app/calls/call_screen_rules.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/store/storage_service.h"

namespace kandro::calls {

using Case = CallState::Case;

ActiveCallModel::ActiveCallModel(QObject* parent)
    : QObject(parent), pipFraction_(kPipStartFraction) {}

void ActiveCallModel::setE2EEStatus(app::E2EEStatus* status) {
  if (status == e2eeStatus_) return;
  disconnect(e2eeConnection_);
  e2eeStatus_ = status;
  if (status != nullptr) {
    e2eeConnection_ = connect(status, &app::E2EEStatus::stateChanged, this, [this] {
      if (!e2eeOverride_) emit changed();
    });
  }
  if (!e2eeOverride_) emit changed();
}

void ActiveCallModel::classBegin() {
  if (e2eeStatus_ == nullptr) {
    setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
  }
}

ActiveCallModel::~ActiveCallModel() = default;

void ActiveCallModel::setCallVM(CallViewModel* vm) {
  if (callVM_ == vm) return;
  disconnect(stateConnection_);
  disconnect(flagsConnection_);
  tick_.reset();
  callVM_ = vm;
  deviceTurn_.onLog = nullptr;
  if (vm) {
    QPointer<CallViewModel> weak(vm);
    deviceTurn_.onLog = [weak](const QString& line) {
      if (weak) weak->log(line);
    };
    stateConnection_ = connect(vm, &CallViewModel::callStateChanged, this, [this] {
      handleCallState();
      emit changed();
    });
    flagsConnection_ = connect(vm, &CallViewModel::flagsChanged, this, &ActiveCallModel::changed);
  }
  emit callVMChanged();
  // The current state is handled at once, like every later one.
  handleCallState();
  emit changed();
}

QString ActiveCallModel::e2eeState() const {
  if (e2eeOverride_) return *e2eeOverride_;
  return e2eeStatus_ != nullptr ? e2eeStatus_->state() : QString();
}

void ActiveCallModel::setE2eeState(const QString& state) {
  if (e2eeOverride_ == state) return;
  e2eeOverride_ = state;
  emit changed();
}

void ActiveCallModel::setCompact(bool on) {
  if (compact_ == on) return;
  compact_ = on;
  emit changed();
  emit pipChanged();
}

bool ActiveCallModel::active() const { return callVM_ && callVM_->callState().is(Case::active); }

QString ActiveCallModel::currentCallID() const {
  return active() ? callVM_->callState().info()->callID : QString();
}

QString ActiveCallModel::peerName() const {
  if (!active()) return QString();
  return peerDisplayName(callVM_->callState().info()->peerID,
                         app::providedByEngine<store::StorageService>(qmlEngine(this)));
}

QString ActiveCallModel::initial() const { return initialOf(peerName()); }

QString ActiveCallModel::timerText() const { return callTimerText(elapsedSeconds_); }

QString ActiveCallModel::securitySymbol() const {
  return callVM_ ? calls::securitySymbol(callVM_->callSecurity()) : QString();
}

double ActiveCallModel::securityOpacity() const {
  return callVM_ ? calls::securityOpacity(callVM_->callSecurity()) : 1.0;
}

QString ActiveCallModel::securityExplanation() const {
  return callVM_ ? calls::securityExplanation(callVM_->callSecurity(), peerName()) : QString();
}

bool ActiveCallModel::showClearBanner() const {
  if (!callVM_) return false;
  // A call the user already chose to run unencrypted counts as accepted.
  const std::optional<QString> accepted =
      callVM_->consent().agreed() ? std::optional(currentCallID()) : clearAcceptedCallID_;
  return showsClearBanner(callVM_->callSecurity(), elapsedSeconds_, e2eeState(), accepted,
                          currentCallID());
}

QString ActiveCallModel::micSymbol() const {
  return calls::micSymbol(callVM_ && callVM_->isMicMuted());
}

QString ActiveCallModel::speakerSymbol() const {
  return calls::speakerSymbol(callVM_ ? callVM_->media().speakerMode() : SpeakerMode::quiet);
}

QString ActiveCallModel::cameraSymbol() const {
  return calls::cameraSymbol(callVM_ ? callVM_->media().video().mode() : LocalVideoMode::off);
}

QString ActiveCallModel::cameraLabel() const {
  return calls::cameraLabel(callVM_ ? callVM_->media().video().mode() : LocalVideoMode::off);
}

QString ActiveCallModel::micLabel() const {
  return calls::micLabel(callVM_ && callVM_->isMicMuted());
}

QString ActiveCallModel::speakerLabel() const {
  return calls::speakerLabel(callVM_ ? callVM_->media().speakerMode() : SpeakerMode::quiet);
}

void ActiveCallModel::continueWithoutEncryption() {
  clearAcceptedCallID_ = currentCallID();
  emit changed();
}

QPointF ActiveCallModel::pipCentre(double width, double height) const {
  return calls::pipCentre({width, height}, pipFraction_, compact_);
}

void ActiveCallModel::dragChanged(double dx, double dy, double width, double height) {
  if (!isDragging_) {
    isDragging_ = true;
    dragStartFraction_ = pipFraction_;
  }
  pipFraction_ = dragFraction(dragStartFraction_, {dx, dy}, {width, height});
  emit pipChanged();
}

void ActiveCallModel::dragEnded() {
  isDragging_ = false;
  emit pipChanged();
}

void ActiveCallModel::handleCallState() {
  if (!active()) return;
  const QString id = currentCallID();
  if (lastActiveCallID_ != id) {
    elapsedSeconds_ = 0;
    lastActiveCallID_ = id;
  }
  callVM_->media().refreshCallSecurity();
  if (tick_ || !callVM_->clock()) return;
  QPointer<ActiveCallModel> self(this);
  tick_ = callVM_->clock()->every(1.0, [self] {
    if (self) self->secondTick();
  });
}

void ActiveCallModel::secondTick() {
  if (!active()) {
    // Dropping the handle from inside its own work is allowed.
    tick_.reset();
    emit changed();
    return;
  }
  ++elapsedSeconds_;
  callVM_->media().refreshCallSecurity();
  emit changed();
}

}  // namespace kandro::calls
