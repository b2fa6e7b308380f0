#include "app/media/files/unpastable_picture_alert.h"

#include <QMessageBox>
#include <QWindow>

#include "app/platform/app_language.h"

namespace kandro::media {

std::unique_ptr<QMessageBox> makeUnpastablePictureAlert() {
  auto alert = std::make_unique<QMessageBox>();
  alert->setIcon(QMessageBox::Warning);
  alert->setText(app::localizedString("This picture cannot be pasted"));
  alert->setInformativeText(
      app::localizedString("The app it was copied in keeps the file to itself. Copy the picture "
                           "itself there, or save it and "
                           "attach the file."));
  alert->setStandardButtons(QMessageBox::Ok);
  return alert;
}

void showUnpastablePictureAlert(QWindow* window) {
  std::unique_ptr<QMessageBox> alert = makeUnpastablePictureAlert();
  if (!window) {
    alert->exec();
    return;
  }
  QMessageBox* shown = alert.release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->setWindowModality(Qt::WindowModal);
  shown->winId();
  shown->windowHandle()->setTransientParent(window);
  shown->show();
}

}  // namespace kandro::media
