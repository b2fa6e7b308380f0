// The alert for a paste that brought nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include "app/media/files/unpastable_picture_alert.h"

namespace kandro::media {
namespace {

TEST(UnpastablePictureAlert, TextsAndSheetOverTheWindow) {
  const std::unique_ptr<QMessageBox> alert = makeUnpastablePictureAlert();
  EXPECT_EQ(alert->text().toStdString(), "This picture cannot be pasted");
  EXPECT_EQ(alert->informativeText().toStdString(),
            "The app it was copied in keeps the file to itself. Copy the picture itself there, or "
            "save it and "
            "attach the file.");
  EXPECT_EQ(alert->buttons().size(), 1);

  QWidget editor;
  editor.show();
  showUnpastablePictureAlert(editor.windowHandle());  // returns at once
  QMessageBox* shown = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) shown = box;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
  EXPECT_EQ(shown->windowHandle()->transientParent(), editor.windowHandle());
  shown->close();
}

}  // namespace
}  // namespace kandro::media
