// Qt Quick Test entry for the rich-text editor and its format bar, with a
// test-only handle on the (offscreen) clipboard.
#include <QtQml/qqmlextensionplugin.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQmlEngine>
#include <QUrl>
#include <QtPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Kandro_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

class TestClipboard : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void setHtml(const QString& html, const QString& text) {
    auto* mime = new QMimeData;
    mime->setHtml(html);
    mime->setText(text);
    QGuiApplication::clipboard()->setMimeData(mime);
  }
  Q_INVOKABLE void setText(const QString& text) { QGuiApplication::clipboard()->setText(text); }
  Q_INVOKABLE void setImage() {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QGuiApplication::clipboard()->setImage(image);
  }
  Q_INVOKABLE void setFile(const QString& path) {
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    QGuiApplication::clipboard()->setMimeData(mime);
  }
};

class EditorScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    qmlRegisterSingletonInstance("EditorTesting", 1, 0, "TestClipboard", &clipboard_);
  }

 private:
  TestClipboard clipboard_;
};

QUICK_TEST_MAIN_WITH_SETUP(editor_screens, EditorScreensSetup)
#include "editor_screens_test.moc"
