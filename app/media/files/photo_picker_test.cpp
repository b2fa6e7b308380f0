// The picker flag and the photo-picker tile with its back end, the tile
// loaded from its QML module.
#include <gtest/gtest.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtPlugin>

#include "app/media/files/answering_file_picker.h"
#include "app/media/files/photo_picker.h"

Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MediaFilesPlugin)

namespace kandro::media {
namespace {

using testing::AnsweringPicker;

QStringList numbered(int count) { return testing::numberedPictures(count); }

TEST(FilePickerState, StartsClosedAndTellsEachChange) {
  FilePickerState state;
  EXPECT_FALSE(state.shouldOpen());
  QSignalSpy changed(&state, &FilePickerState::shouldOpenChanged);
  state.setShouldOpen(true);
  state.setShouldOpen(true);
  state.setShouldOpen(false);
  EXPECT_EQ(changed.count(), 2);
}

TEST(PhotoPickerView, TileOpensTheChoiceAndKeepsAtMostTheCap) {
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData("import Kandro.MediaFiles\nPhotoPickerView { width: 300; height: 200 }",
                    QUrl());
  std::unique_ptr<QObject> tile(component.create());
  ASSERT_NE(tile, nullptr) << component.errorString().toStdString();

  const auto text = [&](const char* name) {
    QObject* label = tile->findChild<QObject*>(name);
    return label ? label->property("text").toString().toStdString() : std::string("(missing)");
  };
  EXPECT_EQ(text("photoPicker.title"), "Select photos or videos");
  EXPECT_EQ(text("photoPicker.hint"),
            "Click to browse your library \u2014 you can select several at once");
  EXPECT_EQ(tile->property("maxSelectionCount").toInt(), 20);

  auto* picker = tile->property("picker").value<PhotoPicker*>();
  ASSERT_NE(picker, nullptr);
  AnsweringPicker dialogs;
  picker->setFilePicker(&dialogs);
  QSignalSpy changed(picker, &PhotoPicker::selectedItemsChanged);

  dialogs.answer = numbered(25);
  picker->open();
  EXPECT_EQ(tile->property("selectedItems").toStringList(), numbered(20));

  dialogs.answer.clear();  // cancelled
  picker->open();
  EXPECT_EQ(dialogs.shown, 2);
  EXPECT_EQ(tile->property("selectedItems").toStringList(), numbered(20));
  EXPECT_EQ(changed.count(), 1);
}

}  // namespace
}  // namespace kandro::media
