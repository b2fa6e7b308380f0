// The preview window: which way each kind of file is shown, the one reused
// window and its kept frame, and its place above a dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMovie>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "app/media/files/file_preview.h"
#include "app/media/files/preview_kind.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/media_test_support.h"

namespace kandro::media {
namespace {

QString writeFile(const QString& name, const QByteArray& bytes) {
  return testing::writeHomeFile("previews", name, bytes);
}

QImage filled(QSize size, Qt::GlobalColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QByteArray png() { return testing::encodedPicture(filled({20, 10}, Qt::blue), "png"); }

QByteArray animatedGif() {
  return writeGIF({{filled({8, 8}, Qt::red), 0.1}, {filled({8, 8}, Qt::yellow), 0.1}})
      .value_or(QByteArray());
}

const QByteArray kElf =
    QByteArray::fromHex("7f454c4602010100000000000000000002003e00") + QByteArray(64, '\0');

TEST(PreviewKind, ContentsDecideAndRunnableFilesStayClosed) {
  struct Case {
    const char* name;
    QByteArray bytes;
    PreviewKind kind;
    bool external;
  };
  const Case cases[] = {
      {"photo.png", png(), PreviewKind::picture, true},
      {"photo-named.txt", png(), PreviewKind::picture, true},
      {"anim.gif", animatedGif(), PreviewKind::animation, true},
      {"notes.txt", "plain words\n", PreviewKind::text, true},
      {"paper.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n", PreviewKind::external,
       true},
      {"install.sh", "#!/bin/sh\necho hi\n", PreviewKind::text, false},
      {"invoice.pdf", "#!/bin/sh\nrm -rf ~\n", PreviewKind::text, false},
      {"tool.py", "#!/usr/bin/env python3\nprint(1)\n", PreviewKind::text, false},
      {"launcher.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c x\n", PreviewKind::text,
       false},
      {"report.pdf", kElf, PreviewKind::described, false},
      {"program", kElf, PreviewKind::described, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeFile(c.name, c.bytes);
    EXPECT_EQ(previewKindOf(path), c.kind);
    EXPECT_EQ(mayOpenExternally(path), c.external);
  }
  EXPECT_FALSE(mayOpenExternally(QDir::homePath() + "/previews/missing.pdf"));
}

TEST(FilePreview, OneWindowReusedWithItsFrameKept) {
  FilePreview preview;
  EXPECT_EQ(preview.window(), nullptr);
  const QString first = writeFile("first.png", png());
  const QString second = writeFile("second.txt", "second file\n");

  preview.show(first);
  QWidget* window = preview.window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(960, 640));
  EXPECT_EQ(window->windowTitle(), "first.png");
  EXPECT_EQ(preview.shownKind(), PreviewKind::picture);
  EXPECT_TRUE(window->isVisible());

  preview.show(second);
  EXPECT_EQ(preview.window(), window) << "one window for every preview";
  EXPECT_EQ(window->windowTitle(), "second.txt");
  EXPECT_EQ(preview.shownKind(), PreviewKind::text);
  EXPECT_EQ(window->findChildren<QWidget*>("filePreview.text").size(), 1);
  EXPECT_TRUE(window->findChildren<QMovie*>().isEmpty()) << "the first preview is gone";

  window->resize(700, 500);
  window->close();
  EXPECT_FALSE(window->isVisible());
  preview.show(first);
  EXPECT_EQ(preview.window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->size(), QSize(700, 500)) << "closed and opened again at the user's size";
  window->close();

  FilePreview nextRun;
  nextRun.show(first);
  EXPECT_EQ(nextRun.window()->size(), QSize(700, 500)) << "the frame carries over to the next run";
  nextRun.window()->close();
}

TEST(FilePreview, PhotosStandUpright) {
  FilePreview preview;
  preview.show(writeFile("turned.jpg", testing::exifTurnedJpeg(filled({20, 10}, Qt::blue))));
  QWidget* content = preview.window()->findChild<QWidget*>("filePreview.content");
  ASSERT_NE(content, nullptr);
  const QImage shown = content->grab().toImage();
  const QPoint centre = shown.rect().center();
  const auto blue = [&](QPoint at) {
    return qBlue(shown.pixel(at)) > 200 && qRed(shown.pixel(at)) < 60;
  };
  EXPECT_TRUE(blue(centre));
  EXPECT_TRUE(blue(centre + QPoint(0, 8))) << "drawn 10 wide and 20 high";
  EXPECT_FALSE(blue(centre + QPoint(8, 0)));
  preview.window()->close();
}

TEST(FilePreview, UnplayableVideoIsDescribed) {
  FilePreview preview;
  const QByteArray broken =
      QByteArray::fromHex("0000001866747970") + "mp42" + QByteArray(2000, '\x5a');
  const QString path = writeFile("broken.mp4", broken);
  ASSERT_EQ(previewKindOf(path), PreviewKind::video);
  preview.show(path);
  QWidget* window = preview.window();
  const auto described = [window] {
    const QList<QWidget*> found = window->findChildren<QWidget*>("filePreview.described");
    return !found.isEmpty() && found.front()->isVisible();
  };
  QTRY_VERIFY_WITH_TIMEOUT(described(), 10000);
  window->close();
}

TEST(FilePreview, StandsAboveAFocusedDialog) {
  FilePreview preview;
  const QString file = writeFile("over.png", png());
  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  preview.show(file);
  EXPECT_EQ(preview.window()->windowHandle()->transientParent(), dialog.windowHandle());
  preview.window()->close();
  dialog.close();

  QWidget plain;
  plain.show();
  plain.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&plain));
  preview.show(file);
  EXPECT_EQ(preview.window()->windowHandle()->transientParent(), nullptr) << "no dialog, no parent";
  preview.window()->close();
}

}  // namespace
}  // namespace kandro::media
