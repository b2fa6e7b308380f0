// libFuzzer target over reading confirmation links from QR pictures: the
// input is a grey picture (two bytes of width, then one byte per pixel, row
// by row) scanned by zbar, and the same bytes as a pasted link. Nothing may
// crash, hang or read out of bounds; a link that is picked must be one of
// the codes read and carry a token.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/encryption/qr_reading_fuzz -max_total_time=60 app/encryption/fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QImage>
#include <QString>

#include "app/client/confirmation_link.h"
#include "app/encryption/qr_reading.h"

namespace {

// Wider pictures are cut to this many pixels a row.
constexpr int kMaxWidth = 1024;

void checkLink(const QString& text) {
  if (auto token = kandro::app::confirmationToken(text); token && token->isEmpty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kandro::encryption;
  checkLink(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (size < 3) return 0;

  const int width = 1 + ((data[0] << 8 | data[1]) % kMaxWidth);
  const size_t pixels = size - 2;
  const int height = static_cast<int>(pixels / static_cast<size_t>(width));
  if (height == 0) return 0;
  QImage image(width, height, QImage::Format_Grayscale8);
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(y), data + 2 + static_cast<size_t>(y) * width,
                static_cast<size_t>(width));
  }

  const QStringList texts = qrPayloads(image);
  for (const QString& text : texts) checkLink(text);
  if (const auto link = firstConfirmationLink(image)) {
    if (!texts.contains(*link) || !kandro::app::confirmationToken(*link)) std::abort();
  }
  return 0;
}
