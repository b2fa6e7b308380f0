// Keys typed while the keyboard focus is on something other than a text
// field of the editor's window (a list, a button): a printable character
// moves the focus into the editor and is typed there, and Up on a blank
// editor asks for the last message to edit. Ctrl and Meta keys, keys of
// other windows, keys while a popup or sheet is open, keys of any text
// field and keys the focused control acts on (Space on a button, Up in a
// list) are left alone. Known to QML as `WindowKeyMonitor`.
//
// Thread safety: main thread only, like every QML object.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

class QKeyEvent;

namespace kandro::text::editor {

class EditorController;

class WindowKeyMonitor : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The editor's text item: its window is watched, and it takes the focus.
  Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)
  Q_PROPERTY(kandro::text::editor::EditorController* controller READ controller WRITE setController
                 NOTIFY controllerChanged)
  // Without it no key of the window reaches the editor.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

 public:
  explicit WindowKeyMonitor(QObject* parent = nullptr);
  ~WindowKeyMonitor() override;

  QQuickItem* field() const { return field_; }
  void setField(QQuickItem* field);
  EditorController* controller() const { return controller_; }
  void setController(EditorController* controller);
  bool active() const { return active_; }
  void setActive(bool active);

  // True when `event` is swallowed (an Up that asked for the last message).
  bool handleKey(QKeyEvent& event);

 signals:
  void fieldChanged();
  void controllerChanged();
  void activeChanged();
  void emptyUp();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchWindow();
  bool popupOpen() const;

  QPointer<QQuickItem> field_;
  QPointer<EditorController> controller_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection windowWatch_;
  bool active_ = false;
};

}  // namespace kandro::text::editor
