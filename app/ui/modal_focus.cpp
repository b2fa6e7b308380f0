#include "app/ui/modal_focus.h"

#include <algorithm>

#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace kandro::ui {
namespace {

bool holds(const QQuickItem* outer, const QQuickItem* item) {
  return outer && item && (outer == item || outer->isAncestorOf(item));
}

// The stacking level of a popup; the later of two on one level is above.
double levelOf(const QObject* popup) { return popup ? popup->property("z").toDouble() : 0.0; }

bool layerShows(const QQuickItem* layer) {
  return layer && layer->isVisible() && layer->isEnabled();
}

// The first control of `layer` in the Tab chain, or its last; null when it
// has none.
QQuickItem* edgeOf(QQuickItem* layer, bool first) {
  // Forward from an item, the chain goes through its children first.
  QQuickItem* start = layer->nextItemInFocusChain(true);
  if (!start || start == layer || !holds(layer, start)) return nullptr;
  if (first) return start;
  QQuickItem* last = start;
  for (;;) {
    QQuickItem* next = last->nextItemInFocusChain(true);
    if (!next || next == start || next == layer || !holds(layer, next)) return last;
    last = next;
  }
}

}  // namespace

ModalFocus::ModalFocus(QObject* parent) : QObject(parent) {}

void ModalFocus::setWindow(QQuickWindow* window) {
  if (window_ == window) return;
  recentFocus_.clear();
  if (window_) {
    disconnect(window_, nullptr, this, nullptr);
    window_->removeEventFilter(this);
  }
  if (root_) disconnect(root_, nullptr, this, nullptr);
  if (overlay_) disconnect(overlay_, nullptr, this, nullptr);
  overlay_ = nullptr;
  window_ = window;
  root_ = window_ ? window_->contentItem() : nullptr;
  if (window_) {
    window_->installEventFilter(this);
    connect(window_, &QQuickWindow::activeFocusItemChanged, this, &ModalFocus::focusMoved);
    focusMoved();
    // The overlay is made with the first popup that needs it. The root item
    // is kept from here: while the window tears its items down, asking the
    // window for it is not safe.
    connect(root_, &QQuickItem::childrenChanged, this, &ModalFocus::findOverlay);
    findOverlay();
  }
  for (const QPointer<QQuickItem>& layer : layers_) layerChanged(layer);
  emit windowChanged();
}

QQmlListProperty<QQuickItem> ModalFocus::layers() {
  return {this,
          nullptr,
          &ModalFocus::appendLayer,
          &ModalFocus::layerCount,
          &ModalFocus::layerAt,
          &ModalFocus::clearLayers};
}

void ModalFocus::appendLayer(QQmlListProperty<QQuickItem>* list, QQuickItem* layer) {
  auto* self = static_cast<ModalFocus*>(list->object);
  if (!layer || self->layers_.contains(layer)) return;
  self->layers_.append(layer);
  self->watchLayer(layer);
}

qsizetype ModalFocus::layerCount(QQmlListProperty<QQuickItem>* list) {
  return static_cast<ModalFocus*>(list->object)->layers_.size();
}

QQuickItem* ModalFocus::layerAt(QQmlListProperty<QQuickItem>* list, qsizetype index) {
  return static_cast<ModalFocus*>(list->object)->layers_.value(index);
}

void ModalFocus::clearLayers(QQmlListProperty<QQuickItem>* list) {
  auto* self = static_cast<ModalFocus*>(list->object);
  for (const QPointer<QQuickItem>& layer : self->layers_) {
    if (layer) disconnect(layer, nullptr, self, nullptr);
  }
  std::erase_if(self->shown_, [](const Shown& s) { return s.layer; });
  self->layers_.clear();
}

void ModalFocus::watchLayer(QQuickItem* layer) {
  const QPointer<QQuickItem> watched = layer;
  connect(layer, &QQuickItem::visibleChanged, this, [this, watched] { layerChanged(watched); });
  connect(layer, &QQuickItem::enabledChanged, this, [this, watched] { layerChanged(watched); });
  connect(layer, &QObject::destroyed, this, [this, layer] {
    layers_.removeIf([layer](const QPointer<QQuickItem>& l) { return !l || l == layer; });
    std::erase_if(shown_, [](const Shown& s) { return !s.popup; });
  });
  layerChanged(layer);
}

void ModalFocus::layerChanged(QQuickItem* layer) {
  if (!layer) return;
  const bool shows = window_ && layer->window() == window_ && layerShows(layer);
  auto it = std::find_if(shown_.begin(), shown_.end(),
                         [layer](const Shown& s) { return s.layer && s.item == layer; });
  if (shows && it == shown_.end()) {
    open(layer, layer, true);
  } else if (!shows && it != shown_.end()) {
    const Shown closed = *it;
    shown_.erase(it);
    restoreFocus(closed);
  }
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
  auto k = std::find_if(known_.begin(), known_.end(),
                        [popup](const auto& known) { return known.first == popup; });
  if (k == known_.end() || !k->second) return;
  open(popup, k->second, false);
}

void ModalFocus::open(QObject* owner, QQuickItem* item, bool layer) {
  std::erase_if(shown_, [owner](const Shown& s) { return s.popup == owner || !s.popup; });
  Shown shown{owner, item, nullptr, nullptr, ++nextOrder_, false, layer};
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
  restoreFocus(closed);
}

void ModalFocus::restoreFocus(const Shown& closed) {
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

bool ModalFocus::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers others =
        key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    const bool backtab = key->key() == Qt::Key_Backtab ||
                         (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if ((key->key() == Qt::Key_Tab || backtab) && others == Qt::NoModifier) {
      const Shown* top = topModal();
      if (top && top->layer) return tabInLayer(*top, !backtab);
    }
  }
  return QObject::eventFilter(watched, event);
}

bool ModalFocus::tabInLayer(const Shown& layer, bool forward) {
  QQuickItem* from = window_->activeFocusItem();
  if (!from || !holds(layer.item, from)) from = layer.item;
  // The layer moves the focus itself, also between its own controls: from
  // a focus scope that is no control of its own the window's Tab would
  // leave it. (A control of a layer that takes Tab itself gets none.)
  QQuickItem* next = from->nextItemInFocusChain(forward);
  if (!next || next == layer.item || !holds(layer.item, next)) next = edgeOf(layer.item, forward);
  if (next) next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool ModalFocus::above(const Shown& a, const Shown& b) {
  // Popups open over every layer of the window.
  if (a.layer != b.layer) return b.layer;
  const double la = a.layer ? a.item->z() : levelOf(a.popup);
  const double lb = b.layer ? b.item->z() : levelOf(b.popup);
  return la > lb || (la == lb && a.order > b.order);
}

const ModalFocus::Shown* ModalFocus::topModal() const {
  const Shown* top = nullptr;
  for (const Shown& s : shown_) {
    if (s.closing || !s.popup || !s.item) continue;
    if (s.layer ? !layerShows(s.item) : !s.popup->property("modal").toBool()) continue;
    if (!top || above(s, *top)) top = &s;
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
  return above(*in, top);
}

bool ModalFocus::canTakeFocus(const QQuickItem* item) const {
  return item && item->window() == window_ && item->isVisible() && item->isEnabled();
}

}  // namespace kandro::ui
