// Qt Quick Test entry for the media viewer: the pictures it opens are made
// at start in a temporary folder and named to the tests by the singleton
// `ViewerFixtures`.
#include <QtQml/qqmlextensionplugin.h>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include "app/media/view/media_image_provider.h"
#include "app/media/view/media_view_test_support.h"
#include "app/platform/private_home.h"

Q_IMPORT_QML_PLUGIN(Kandro_MediaViewPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

class ViewerFixtures : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString photo MEMBER photo CONSTANT)
  Q_PROPERTY(QString script MEMBER script CONSTANT)

 public:
  QString photo;
  QString script;
};

class MediaViewerSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    kandro::app::usePrivateHome(home_.path());
    // 400 by 200, so that the fitted picture leaves room beside it.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    fixtures_.photo = home_.filePath("photo.png");
    image.save(fixtures_.photo, "PNG");
    fixtures_.script = home_.filePath("x.jpg");
    QFile script(fixtures_.script);
    if (script.open(QIODevice::WriteOnly)) script.write("#!/bin/sh\necho hello\n");
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    kandro::media::installMediaImageProvider(engine);
    kandro::media::testing::giveMediaViewStandIns(*engine);
    qmlRegisterSingletonInstance("ViewerFixtures", 1, 0, "ViewerFixtures", &fixtures_);
  }

 private:
  QTemporaryDir home_;
  ViewerFixtures fixtures_;
};

QUICK_TEST_MAIN_WITH_SETUP(media_viewer_screens, MediaViewerSetup)
#include "media_viewer_screens_test.moc"
