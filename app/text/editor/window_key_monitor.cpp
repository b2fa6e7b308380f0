#include "app/text/editor/window_key_monitor.h"

#include <QKeyEvent>

#include "app/text/editor/editor_controller.h"

namespace kandro::text::editor {
namespace {

bool isTextObject(const QQuickItem* item) {
  return item != nullptr && (item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput"));
}

// A character that is typed, not a control or a function key's private code.
bool isTyped(const QString& text) {
  if (text.isEmpty()) return false;
  const char32_t c = text.toUcs4().value(0);
  return c >= 0x20 && c != 0x7F && !(c >= 0xF700 && c <= 0xF8FF);
}

// Whether the focused item acts on the key itself, so that the key is its
// own: Space presses the focused button (a check box, a switch, a list's
// row), and Up moves through the list that holds the focus.
bool keyOfFocused(const QQuickItem* focused, int key) {
  if (focused == nullptr) return false;
  if (key == Qt::Key_Space) return focused->inherits("QQuickAbstractButton");
  if (key == Qt::Key_Up) {
    for (const QQuickItem* item = focused; item != nullptr; item = item->parentItem()) {
      if (item->inherits("QQuickItemView")) return true;
    }
  }
  return false;
}

}  // namespace

WindowKeyMonitor::WindowKeyMonitor(QObject* parent) : QObject(parent) {}

WindowKeyMonitor::~WindowKeyMonitor() {
  if (window_) window_->removeEventFilter(this);
}

void WindowKeyMonitor::setField(QQuickItem* field) {
  if (field_ == field) return;
  if (field_) disconnect(windowWatch_);
  field_ = field;
  if (field_) {
    windowWatch_ = connect(field_, &QQuickItem::windowChanged, this, [this] { watchWindow(); });
  }
  watchWindow();
  emit fieldChanged();
}

void WindowKeyMonitor::setController(EditorController* controller) {
  if (controller_ == controller) return;
  controller_ = controller;
  emit controllerChanged();
}

void WindowKeyMonitor::setActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  watchWindow();
  emit activeChanged();
}

void WindowKeyMonitor::watchWindow() {
  QQuickWindow* window = active_ && field_ ? field_->window() : nullptr;
  if (window_ == window) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

bool WindowKeyMonitor::popupOpen() const {
  // Popups and sheets live in the window's overlay, a child of its content
  // item; anything shown there is open over the window.
  for (const QQuickItem* child : window_->contentItem()->childItems()) {
    if (!child->inherits("QQuickOverlay")) continue;
    for (const QQuickItem* popup : child->childItems()) {
      if (popup->isVisible()) return true;
    }
  }
  return false;
}

bool WindowKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    return handleKey(static_cast<QKeyEvent&>(*event));
  }
  return QObject::eventFilter(watched, event);
}

bool WindowKeyMonitor::handleKey(QKeyEvent& event) {
  if (!active_ || !field_ || !window_ || field_->window() != window_) return false;
  QQuickItem* focused = window_->activeFocusItem();
  if (popupOpen() || isTextObject(focused)) return false;
  const Qt::KeyboardModifiers mods = event.modifiers();
  if (mods & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  if (keyOfFocused(focused, event.key())) return false;
  if (event.key() == Qt::Key_Up && !(mods & (Qt::AltModifier | Qt::ShiftModifier)) && controller_ &&
      controller_->isBlank()) {
    emit emptyUp();
    return true;
  }
  // The character goes on to the editor, which has the focus now.
  if (isTyped(event.text())) field_->forceActiveFocus(Qt::OtherFocusReason);
  return false;
}

}  // namespace kandro::text::editor
