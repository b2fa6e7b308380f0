// QR pictures and reading them back: the centre patch's width, every drawn
// link code read back exactly with its mark in place, texts too long for a
// symbol, and which code of a picture counts as a confirmation link.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/encryption/qr_code_image.h"
#include "app/encryption/qr_code_reader.h"
#include "app/encryption/qr_code_view.h"
#include "app/encryption/qr_reading.h"

namespace kandro::encryption {
namespace {

constexpr int kSide = 400;

// A link code of `length` characters as the SDK makes them: the prefix and
// base64url characters.
QString linkCode(int length) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string code = "kandro-link:";
  for (int i = 0; static_cast<int>(code.size()) < length; ++i) {
    code += alphabet[(i * 37 + length) % alphabet.size()];
  }
  code.resize(static_cast<size_t>(length));
  return QString::fromStdString(code);
}

// Two pictures side by side (or one) on a white page.
QImage page(const std::vector<QImage>& pictures) {
  QImage out(kSide * static_cast<int>(pictures.size()) + 40, kSide + 40, QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter painter(&out);
  for (size_t i = 0; i < pictures.size(); ++i) {
    painter.drawImage(QPoint(20 + static_cast<int>(i) * kSide, 20), pictures[i]);
  }
  return out;
}

TEST(QRCodeImage, CentrePatchIsOddAndAtLeastSeven) {
  struct Case {
    int n;
    int k;
  };
  constexpr std::array cases = {Case{21, 7},  Case{25, 7},  Case{29, 7},  Case{31, 7},
                                Case{33, 9},  Case{35, 9},  Case{41, 11}, Case{45, 11},
                                Case{57, 15}, Case{177, 43}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(centrePatchModules(c.n), c.k);
  }
}

TEST(QRCodeImage, SymbolIsDarkOnWhiteWithItsOwnQuietZone) {
  // Short texts still get a symbol of version 3 (29 modules): a smaller one
  // would not scan with the centre square over it.
  const auto symbol = makeQRImage(QStringLiteral("kandro-link"));
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->image.width(), symbol->modules);
  EXPECT_EQ(symbol->image.height(), symbol->modules);
  EXPECT_EQ(symbol->modules, 29 + 2 * kQRQuietZone);
  for (int i = 0; i < symbol->modules; ++i) {
    EXPECT_EQ(symbol->image.pixel(i, kQRQuietZone - 1), QColor(Qt::white).rgb());
  }
  // The top-left finder pattern's corner module.
  EXPECT_EQ(symbol->image.pixel(kQRQuietZone, kQRQuietZone), qrDarkColour().rgb());
  EXPECT_EQ(qrDarkColour(), QColor(0x0B, 0x25, 0x47));
}

TEST(QRCodeImage, EveryDrawnLinkCodeReadsBackExactly) {
  const QImage mark = QRCodeView::mark(64);
  ASSERT_FALSE(mark.isNull());
  for (int length = 10; length <= 400; ++length) {
    SCOPED_TRACE(length);
    const QString code = linkCode(length);
    const QImage picture = renderQRCode(code, kSide, mark);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(qrPayloads(page({picture})), QStringList{code});
  }
}

TEST(QRCodeImage, TextTooLongForASymbolDrawsNothing) {
  // 1663 bytes is the most a symbol holds at level Q in byte mode.
  EXPECT_TRUE(makeQRImage(QString(1663, QLatin1Char('a'))));
  EXPECT_FALSE(makeQRImage(QString(1664, QLatin1Char('a'))));
  EXPECT_TRUE(renderQRCode(QString(1664, QLatin1Char('a')), kSide, {}).isNull());
  QRCodeView view;
  view.setText(QString(1664, QLatin1Char('a')));
  EXPECT_FALSE(view.drawn());
  EXPECT_EQ(view.implicitWidth(), 0);
  view.setText(QStringLiteral("kandro-link"));
  EXPECT_TRUE(view.drawn());
  EXPECT_EQ(view.modules(), 37);
}

TEST(QRCodeImage, ScalingUpKeepsHardModuleEdges) {
  const QImage picture = renderQRCode(QStringLiteral("kandro-link"), 37 * 10, {});
  // Ten pixels a module: every pixel is either white or the dark colour.
  for (int y = 0; y < picture.height(); y += 3) {
    for (int x = 0; x < picture.width(); x += 3) {
      const QRgb p = picture.pixel(x, y);
      ASSERT_TRUE(p == QColor(Qt::white).rgb() || p == qrDarkColour().rgb()) << x << "," << y;
    }
  }
}

TEST(QRReading, OnlyAConfirmationLinkWithATokenCounts) {
  const QString confirm = QStringLiteral("https://kandro.org/confirm?token=t0k3n");
  const QString group = QStringLiteral("https://kandro.org/join/abcdef");
  struct Case {
    const char* name;
    std::vector<QString> codes;
    std::optional<QString> link;
  };
  const std::array cases = {
      Case{"group link, then confirmation link", {group, confirm}, confirm},
      Case{"confirmation link, then group link", {confirm, group}, confirm},
      Case{"empty token", {QStringLiteral("https://kandro.org/confirm?token=")}, std::nullopt},
      Case{"another host", {QStringLiteral("https://example.org/confirm?token=t")}, std::nullopt},
      Case{"not a link", {QStringLiteral("kandro-link:abcdef")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QImage> pictures;
    for (const QString& code : c.codes) pictures.push_back(renderQRCode(code, kSide, {}));
    const QImage picture = page(pictures);
    EXPECT_EQ(qrPayloads(picture).size(), static_cast<qsizetype>(c.codes.size()));
    EXPECT_EQ(firstConfirmationLink(picture), c.link);
  }
  EXPECT_EQ(qrPayloads(page({renderQRCode(group, kSide, {}), renderQRCode(confirm, kSide, {})})),
            (QStringList{group, confirm}));
}

TEST(QRReading, PicturesOverFortyMegapixelsAreRefused) {
  EXPECT_TRUE(readableQRPictureSize(QSize(8000, 5000)));
  EXPECT_FALSE(readableQRPictureSize(QSize(8000, 5001)));
  EXPECT_FALSE(readableQRPictureSize(QSize(0, 10)));

  // A file whose header says 8001 × 5000: refused before it is decoded.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.png"));
  {
    QImage big(8001, 5000, QImage::Format_Mono);
    big.fill(1);
    ASSERT_TRUE(big.save(path));
  }
  EXPECT_FALSE(firstConfirmationLinkInFile(path));
  const QString small = dir.filePath(QStringLiteral("small.png"));
  ASSERT_TRUE(
      renderQRCode(QStringLiteral("https://kandro.org/confirm?token=t"), kSide, {}).save(small));
  EXPECT_EQ(firstConfirmationLinkInFile(small),
            QStringLiteral("https://kandro.org/confirm?token=t"));
  EXPECT_FALSE(firstConfirmationLinkInFile(dir.filePath(QStringLiteral("missing.png"))));
}

TEST(QRCodeReader, ClipboardAttemptsEndInALinkOrTheFailureLine) {
  QRCodeReader reader;
  QSignalSpy found(&reader, &QRCodeReader::found);

  // Text only: the failure line at once, nothing decoded.
  QGuiApplication::clipboard()->setText(QStringLiteral("https://kandro.org/confirm?token=t"));
  reader.readClipboard();
  EXPECT_TRUE(reader.notFound());
  EXPECT_EQ(found.count(), 0);

  // A picture with the link: found, and the failure line goes.
  const QString link = QStringLiteral("https://kandro.org/confirm?token=t");
  QGuiApplication::clipboard()->setImage(renderQRCode(link, kSide, {}));
  reader.readClipboard();
  ASSERT_TRUE(found.wait(10000));
  EXPECT_EQ(found.takeFirst().at(0).toString(), link);
  EXPECT_FALSE(reader.notFound());

  // A picture without a code.
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  QGuiApplication::clipboard()->setImage(blank);
  QSignalSpy notFound(&reader, &QRCodeReader::notFoundChanged);
  reader.readClipboard();
  ASSERT_TRUE(notFound.wait(10000));
  EXPECT_TRUE(reader.notFound());
  EXPECT_EQ(found.count(), 0);
}

TEST(QRCodeReader, APictureFileIsReadOnceAtATime) {
  QTemporaryDir dir;
  const QString link = QStringLiteral("https://kandro.org/confirm?token=abc");
  const QString path = dir.filePath(QStringLiteral("code.png"));
  ASSERT_TRUE(renderQRCode(link, kSide, {}).save(path));

  QRCodeReader reader;
  QSignalSpy found(&reader, &QRCodeReader::found);
  reader.readPicture(QUrl::fromLocalFile(path).toString());
  EXPECT_TRUE(reader.isReading());
  reader.readPicture(path);  // ignored while the first is read
  ASSERT_TRUE(found.wait(10000));
  EXPECT_EQ(found.takeFirst().at(0).toString(), link);
  EXPECT_FALSE(reader.isReading());
  QCoreApplication::processEvents();
  EXPECT_EQ(found.count(), 0);

  QSignalSpy notFound(&reader, &QRCodeReader::notFoundChanged);
  reader.readPicture(dir.filePath(QStringLiteral("missing.png")));
  ASSERT_TRUE(notFound.wait(10000));
  EXPECT_TRUE(reader.notFound());
  EXPECT_FALSE(reader.isReading());
}

}  // namespace
}  // namespace kandro::encryption
