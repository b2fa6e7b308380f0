#include "app/ui/modal_focus.h"

#include <algorithm>

#include <QQuickItem>
#include <QQuickWindow>

namespace kandro::ui {
namespace {

bool holds(const QQuickItem* outer, const QQuickItem* item) {
  return outer && item && (outer == item || outer->isAncestorOf(item));
}

// The stacking level of a popup; the later of two on one level is above.
double levelOf(const QObject* popup) { return popup ? popup->property("z").toDouble() : 0.0; }

}  // namespace

ModalFocus::ModalFocus(QObject* parent) : QObject(parent) {}

void ModalFocus::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  recentFocus_.clear();
  if (window_) disconnect(window_, nullptr, this, nullptr);
  if (root_) disconnect(root_, nullptr, this, nullptr);
  if (overlay_) disconnect(overlay_, nullptr, this, nullptr);
  overlay_ = nullptr;
  window_ = window;
  root_ = window_ ? window_->contentItem() : nullptr;
  if (window_) {
    connect(window_, &QQuickWindow::activeFocusItemChanged, this, &ModalFocus::focusMoved);
    focusMoved();
    // The overlay is made with the first popup that needs it. The root item
    // is kept from here: while the window tears its items down, asking the
    // window for it is not safe.
    connect(root_, &QQuickItem::childrenChanged, this, &ModalFocus::findOverlay);
    findOverlay();
  }
  emit windowChanged();
}

void ModalFocus::findOverlay() {
  if (overlay_ || !root_) return;
  for (QQuickItem* child : root_->childItems()) {
    if (child->inherits("QQuickOverlay")) {
      overlay_ = child;
      disconnect(root_, &QQuickItem::childrenChanged, this, &ModalFocus::findOverlay);
      connect(overlay_, &QQuickItem::childrenChanged, this, &ModalFocus::adoptPopups);
      adoptPopups();
      return;
    }
  }
}

// A popup's item joins the overlay just before the popup announces that it
// shows, so every popup is known by the time it opens; one that was already
// open is taken as shown.
void ModalFocus::adoptPopups() {
  if (!overlay_) return;
  for (QQuickItem* child : overlay_->childItems()) {
    QObject* popup = child->parent();
    if (!popup || !popup->inherits("QQuickPopup")) continue;
    const bool known = std::any_of(known_.begin(), known_.end(),
                                   [popup](const auto& k) { return k.first == popup; });
    if (known) continue;
    known_.emplace_back(popup, child);
    connect(popup, SIGNAL(aboutToShow()), this, SLOT(onAboutToShow()));
    connect(popup, SIGNAL(aboutToHide()), this, SLOT(onAboutToHide()));
    connect(popup, SIGNAL(closed()), this, SLOT(onClosed()));
    // The focus can move in only once the popup's item is visible.
    connect(child, &QQuickItem::visibleChanged, this, &ModalFocus::holdFocus);
    connect(popup, &QObject::destroyed, this, [this, popup] {
      std::erase_if(known_, [popup](const auto& k) { return k.first == popup || !k.first; });
      std::erase_if(shown_, [popup](const Shown& s) { return s.popup == popup || !s.popup; });
    });
    // One that was open before the window was watched.
    if (popup->property("visible").toBool()) showing(popup);
  }
}

void ModalFocus::onAboutToShow() { showing(sender()); }

void ModalFocus::showing(QObject* popup) {
  std::erase_if(shown_, [popup](const Shown& s) { return s.popup == popup || !s.popup; });
  auto k = std::find_if(known_.begin(), known_.end(),
                        [popup](const auto& known) { return known.first == popup; });
  if (k == known_.end() || !k->second) return;
  Shown shown{popup, k->second, nullptr, nullptr, ++nextOrder_, false};
  // The popup's own handlers may have moved the focus in already: the
  // opener is the last item outside it that held the focus.
  QQuickItem* focused = nullptr;
  for (auto it = recentFocus_.rbegin(); it != recentFocus_.rend(); ++it) {
    if (*it && !holds(shown.item, *it)) {
      focused = *it;
      break;
    }
  }
  shown.opener = focused;
  // Opened from another popup (a menu's item, which may have let go of the
  // focus already): the focus goes back to what opened that one if its own
  // opener is gone.
  const Shown* from = focused ? shownHolding(focused) : lastShown();
  if (from) shown.openerBefore = from->opener ? from->opener : from->openerBefore;
  shown_.push_back(shown);
  holdFocus();
}

void ModalFocus::onAboutToHide() {
  QObject* popup = sender();
  for (Shown& s : shown_) {
    if (s.popup == popup) s.closing = true;
  }
  // A popup below that is still open takes the focus back from this one.
  holdFocus();
}

void ModalFocus::onClosed() {
  QObject* popup = sender();
  auto it = std::find_if(shown_.begin(), shown_.end(),
                         [popup](const Shown& s) { return s.popup == popup; });
  if (it == shown_.end()) return;
  const Shown closed = *it;
  shown_.erase(it);
  QQuickItem* back = canTakeFocus(closed.opener)         ? closed.opener.data()
                     : canTakeFocus(closed.openerBefore) ? closed.openerBefore.data()
                                                         : nullptr;
  const Shown* top = topModal();
  if (back && (!top || allowed(back, *top))) back->forceActiveFocus(Qt::PopupFocusReason);
  holdFocus();
}

void ModalFocus::focusMoved() {
  if (!window_) return;
  std::erase_if(recentFocus_, [](const QPointer<QQuickItem>& item) { return !item; });
  if (QQuickItem* item = window_->activeFocusItem()) {
    std::erase(recentFocus_, item);
    recentFocus_.push_back(item);
    if (recentFocus_.size() > kRecentFocus) recentFocus_.erase(recentFocus_.begin());
  }
  holdFocus();
}

void ModalFocus::holdFocus() {
  if (holding_ || !window_) return;
  const Shown* top = topModal();
  if (!top || !top->item->isVisible()) return;
  if (allowed(window_->activeFocusItem(), *top)) return;
  holding_ = true;
  // The popup's focus scope gives the focus to what held it last inside.
  top->item->forceActiveFocus(Qt::PopupFocusReason);
  holding_ = false;
}

const ModalFocus::Shown* ModalFocus::topModal() const {
  const Shown* top = nullptr;
  for (const Shown& s : shown_) {
    if (s.closing || !s.popup || !s.item || !s.popup->property("modal").toBool()) continue;
    if (!top || levelOf(s.popup) > levelOf(top->popup) ||
        (levelOf(s.popup) == levelOf(top->popup) && s.order > top->order)) {
      top = &s;
    }
  }
  return top;
}

const ModalFocus::Shown* ModalFocus::lastShown() const {
  const Shown* last = nullptr;
  for (const Shown& s : shown_) {
    if (!last || s.order > last->order) last = &s;
  }
  return last;
}

const ModalFocus::Shown* ModalFocus::shownHolding(const QQuickItem* item) const {
  for (const Shown& s : shown_) {
    if (holds(s.item, item)) return &s;
  }
  return nullptr;
}

bool ModalFocus::allowed(const QQuickItem* item, const Shown& top) const {
  if (holds(top.item, item)) return true;
  const Shown* in = shownHolding(item);
  if (!in || in->closing) return false;
  const double level = levelOf(in->popup), topLevel = levelOf(top.popup);
  return level > topLevel || (level == topLevel && in->order > top.order);
}

bool ModalFocus::canTakeFocus(const QQuickItem* item) const {
  return item && item->window() == window_ && item->isVisible() && item->isEnabled();
}

}  // namespace kandro::ui
