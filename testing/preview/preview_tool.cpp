// kandro-preview-tool FILE...      shows each file in the preview window in turn (the last stays)
// kandro-preview-tool --pick       opens the media open panel; previews the first file chosen
// kandro-preview-tool --save FILE  opens the save dialog for a copy of FILE
// kandro-preview-tool --photo-tile the photo-picker tile; prints what is chosen and previews the
// first kandro-preview-tool --prepare-video FILE [--as-gif]
//                                  prepares FILE for sending, prints the record and previews the
//                                  result
#include <cstdio>

#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QFileInfo>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <QUuid>
#include "app/media/files/file_copies.h"
#include "app/media/files/file_preview.h"
#include "app/media/files/media_open_panel.h"
#include "app/media/files/photo_picker.h"
#include "app/media/prep/video_preparation.h"
#include "app/store/media_payload.h"

Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_MediaFilesPlugin)

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kandro::media::FilePreview preview;
  QApplication::setApplicationName(QStringLiteral("kandro"));
  const QStringList args = QApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fputs(
        "usage: kandro-preview-tool FILE... | --pick | --photo-tile | --save FILE | "
        "--prepare-video FILE\n",
        stderr);
    return 2;
  }
  using namespace kandro::media;
  QQuickView tile;
  if (args.first() == QLatin1String("--photo-tile")) {
    tile.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    tile.setResizeMode(QQuickView::SizeRootObjectToView);
    tile.setTitle(QStringLiteral("Photo picker"));
    tile.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Kandro/MediaFiles/PhotoPickerView.qml")));
    tile.resize(360, 240);
    auto* picker =
        tile.rootObject() ? tile.rootObject()->property("picker").value<PhotoPicker*>() : nullptr;
    if (!picker) return 1;
    QObject::connect(picker, &PhotoPicker::selectedItemsChanged, picker, [picker, &preview] {
      const QStringList files = picker->selectedItems();
      for (const QString& file : files) std::printf("chosen: %s\n", qPrintable(file));
      std::fflush(stdout);
      if (!files.isEmpty())
        QTimer::singleShot(0, [&preview, file = files.first()] { preview.show(file); });
    });
    tile.show();
  } else if (args.first() == QLatin1String("--pick")) {
    presentMediaOpenPanel(systemFilePicker(), [&preview](const QStringList& files) {
      for (const QString& file : files) std::printf("chosen: %s\n", qPrintable(file));
      std::fflush(stdout);
      // After the dialog has closed, so the preview does not stand over it.
      QTimer::singleShot(0, [&preview, file = files.first()] { preview.show(file); });
    });
  } else if (args.first() == QLatin1String("--prepare-video") && args.size() >= 2) {
    const PrepareResult result = prepareVideo(QFileInfo(args[1]).absoluteFilePath(),
                                              QUuid::createUuid().toString(QUuid::WithoutBraces),
                                              args.contains(QLatin1String("--as-gif")));
    if (const auto* error = std::get_if<MediaProcessingError>(&result)) {
      std::printf("refused: %s\n", qPrintable(error->errorDescription()));
      return 1;
    }
    const PreparedMedia& prepared = std::get<PreparedMedia>(result);
    std::printf("%s\n%s\n", qPrintable(prepared.fileURL),
                prepared.payload.jsonString().value_or("").c_str());
    std::fflush(stdout);
    preview.show(prepared.fileURL);
  } else if (args.first() == QLatin1String("--save") && args.size() == 2) {
    saveFileCopy(systemFilePicker(), QFileInfo(args[1]).absoluteFilePath());
  } else {
    for (const QString& file : args) preview.show(QFileInfo(file).absoluteFilePath());
  }
  return QApplication::exec();
}
