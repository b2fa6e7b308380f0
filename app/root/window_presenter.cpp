#include "app/root/window_presenter.h"

#include <xcb/xcb.h>

#include <QGuiApplication>

namespace kandro::root {

void WindowPresenter::setWindow(QWindow* window) {
  if (window_ == window) return;
  window_ = window;
  emit windowChanged();
}

void WindowPresenter::reveal() {
  if (!window_) return;
  if (window_->visibility() == QWindow::Minimized) {
    window_->showNormal();
  } else {
    window_->show();
  }
  window_->raise();
}

void WindowPresenter::present() {
  if (!window_) return;
  const bool wasShown = window_->isVisible();
  reveal();
  window_->requestActivate();
  // On X11 Qt asks for the focus with the time of the last event the app
  // received. The X server ignores a focus request older than its last
  // focus change, and that is the usual case here: the person was working
  // in another window when the notification came. The click on the
  // notification is the person's own request, so the focus is asked for
  // again with the server's current time. (A window that was hidden is not
  // mapped yet; Qt gives it the focus once it is.)
  if (!wasShown || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return;
  xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT,
                      static_cast<xcb_window_t>(window_->winId()), XCB_CURRENT_TIME);
  xcb_flush(connection);
}

}  // namespace kandro::root
