// `ModalFocus`: keeps a window's keyboard focus in its modal popup. While a
// modal sheet, dialog or popup is open over the window, the focus is inside
// the top one (or in a popup opened over it, such as a menu of the sheet):
// it moves there when the popup opens, and whatever takes it elsewhere
// afterwards (a click through an accessibility client, an item of the window
// behind asking for it, the Tab chain) gives it back at once. When the popup
// closes, the focus goes back to the item that held it when the popup
// opened, if that item can still take it.
//
// Popups are found as they come: the window's overlay item holds the item of
// every popup that shows, and that item's owner is the popup. A popup counts
// as open from `aboutToShow` (or from when it is found, if it was open
// already) to `aboutToHide`; the later of two popups on the same level is the
// one on top.
//
// Layers are items of the window that stand over its content like a modal
// popup while they show (visible and enabled): a full-window viewer, an
// incoming call. They hold the focus the same way, Tab and Shift+Tab go
// round inside them, and popups open above every layer.
//
// Thread safety: main thread only, like the window it watches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace kandro::ui {

class ModalFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  // The window's layers (see above); a layer is best a FocusScope, whose
  // focus goes to what held it last inside.
  Q_PROPERTY(QQmlListProperty<QQuickItem> layers READ layers)

 public:
  explicit ModalFocus(QObject* parent = nullptr);

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  QQmlListProperty<QQuickItem> layers();

 signals:
  void windowChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void onAboutToShow();
  void onAboutToHide();
  void onClosed();

 private:
  struct Shown {
    QPointer<QObject> popup;
    QPointer<QQuickItem> item;
    // Where the focus was when the popup opened, and where it was when the
    // popup that held it opened (a menu's item that opens a sheet closes
    // with its menu).
    QPointer<QQuickItem> opener, openerBefore;
    std::uint64_t order = 0;
    // From `aboutToHide` until `closed`.
    bool closing = false;
    // A layer of the window rather than a popup (`popup` is its item).
    bool layer = false;
  };

  static void appendLayer(QQmlListProperty<QQuickItem>* list, QQuickItem* layer);
  static qsizetype layerCount(QQmlListProperty<QQuickItem>* list);
  static QQuickItem* layerAt(QQmlListProperty<QQuickItem>* list, qsizetype index);
  static void clearLayers(QQmlListProperty<QQuickItem>* list);

  void findOverlay();
  void adoptPopups();
  void showing(QObject* popup);
  void open(QObject* owner, QQuickItem* item, bool layer);
  void watchLayer(QQuickItem* layer);
  void layerChanged(QQuickItem* layer);
  void restoreFocus(const Shown& closed);
  // Tab or Shift+Tab in a layer, when it would take the focus out: the
  // focus goes round to the layer's first or last control instead.
  bool tabInLayer(const Shown& layer, bool forward);
  void focusMoved();
  void holdFocus();
  const Shown* topModal() const;
  const Shown* shownHolding(const QQuickItem* item) const;
  const Shown* lastShown() const;
  // Whether `a` stands above `b`.
  static bool above(const Shown& a, const Shown& b);
  // Whether the focus may stay on `item` while `top` is the top modal popup:
  // inside it, or inside a popup above it.
  bool allowed(const QQuickItem* item, const Shown& top) const;
  bool canTakeFocus(const QQuickItem* item) const;

  QPointer<QQuickWindow> window_;
  // The window's root item, which holds the overlay.
  QPointer<QQuickItem> root_;
  QPointer<QQuickItem> overlay_;
  // Every popup seen in the overlay, with its item.
  std::vector<std::pair<QPointer<QObject>, QPointer<QQuickItem>>> known_;
  std::vector<Shown> shown_;
  QList<QPointer<QQuickItem>> layers_;
  // The last items that held the focus, the latest last.
  static constexpr std::size_t kRecentFocus = 8;
  std::vector<QPointer<QQuickItem>> recentFocus_;
  std::uint64_t nextOrder_ = 0;
  bool holding_ = false;
};

}  // namespace kandro::ui
