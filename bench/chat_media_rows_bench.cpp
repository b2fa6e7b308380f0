// What opening a chat of pictures costs against a chat of texts, over the
// real store in a temporary folder. Each chat holds 1,000 messages, and its
// first screen is what the chat screen makes: the newest 100 rows with their
// row maps, then, for the rows that fill the list's height, a text's layout
// by the text item or a picture's bubble size and its picture decoded as the
// bubble asks the image provider for it.
//
// Every figure is a ratio measured in the same run, the text chat being the
// baseline ("x_text"):
// - BM_OpenMediaChat: every message a downloaded 1600 by 1200 JPEG photo,
//   decoded at the bubble's 720 pixels.
// - BM_OpenMediaChatThumbs: the same photos not yet downloaded, so that each
//   bubble decodes the small thumbnail carried in its message.
//
// The sides are timed in turn, round after round, and each keeps its fastest
// round, so that a burst of load on a shared machine slows one round of one
// side rather than the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "app/chat/messages/message_list_model.h"
#include "app/media/prep/media_folders.h"
#include "app/media/view/media_bubble_rules.h"
#include "app/media/view/media_image_provider.h"
#include "app/platform/private_home.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"
#include "app/text/formatted_text_item.h"
#include "bench/support/gui_bench_main.h"
#include "bench/support/ms_per_call.h"

namespace kandro::chat {
namespace {

namespace fs = std::filesystem;
constexpr double kBase = 1'700'000'000.0;
constexpr int kMessages = 1'000;
constexpr int kFirstScreen = 100;
// The message list's height in the app's window, and what a row adds to
// its content (the time and sender lines and the spacing).
constexpr double kScreenHeight = 560;
constexpr double kRowLines = 34;
// Distinct photo files the rows share, so that the page cache, not the
// bench's own fixture, decides what is read.
constexpr int kPhotoFiles = 20;

enum class Shape {
  texts,        // "message number <i>", both ways
  photos,       // downloaded photos, both ways
  photoThumbs,  // the same photos not downloaded: only their thumbnails
};

// A photo with detail in it (a gradient and lines), so that its JPEG
// decodes like a camera's rather than like a flat colour.
QByteArray photoJpeg(int index, QSize size, int quality) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 200, 230));
  gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 160, 90));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(QPen(Qt::white, 3));
  for (int x = 0; x < size.width(); x += 23)
    painter.drawLine(x, 0, size.width() - x, size.height());
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", quality)) std::abort();
  return bytes;
}

struct ChatFixture {
  fs::path dir;
  std::shared_ptr<store::ModelContext> context;
  store::StorageService service;
  store::ChatPtr chat;

  explicit ChatFixture(Shape shape) {
    std::string tmpl = (fs::temp_directory_path() / "kandro-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data());
    context = *store::openChatStore(dir);
    service.configure(context);
    chat = service.chats().ensureChat("peer");
    (void)context->save();
    store::Database& db = context->database();
    const std::string chatId = chat->id().toString();
    const std::string rows =
        fmt::format("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {}) ",
                    kMessages - 1);
    const std::string uuid = "printf('%08x-0000-4000-8000-%012x', i, i)";
    (void)db.exec("BEGIN");
    if (shape == Shape::texts) {
      (void)db.exec(rows + fmt::format("INSERT INTO \"KandroChatMessage\" (id, chatId, kind, "
                                       "senderKandroId, isOutgoing, body, timestamp, messageId) "
                                       "SELECT {}, '{}', 'text', CASE WHEN i % 2 = 0 THEN 'me' "
                                       "ELSE 'peer' END, 1 - i % 2, 'message number ' || i, "
                                       "{} + i, 'm' || i FROM n",
                                       uuid, chatId, kBase));
      (void)db.exec("COMMIT");
      return;
    }
    // The photos on disk, and one thumbnail that every message carries (the
    // size a sender makes: a small JPEG of a few hundred bytes).
    const QByteArray thumb = photoJpeg(0, QSize(40, 30), 60);
    std::string paths = "CASE i % " + std::to_string(kPhotoFiles);
    for (int f = 0; f < kPhotoFiles; ++f) {
      const fs::path path = dir / fmt::format("photo-{}.jpg", f);
      QFile file(QString::fromStdString(path.string()));
      if (!file.open(QIODevice::WriteOnly)) std::abort();
      file.write(photoJpeg(f, QSize(1600, 1200), 85));
      paths += fmt::format(" WHEN {} THEN '{}'", f, path.string());
    }
    paths += " END";
    const bool downloaded = shape == Shape::photos;
    auto insert = db.prepare(
        rows + fmt::format("INSERT INTO \"KandroChatMessage\" (id, chatId, kind, "
                           "senderKandroId, isOutgoing, fileId, fileState, filePath, timestamp, "
                           "messageId, mediaType, mediaWidth, mediaHeight, mediaThumb) "
                           "SELECT {}, '{}', 'media', CASE WHEN i % 2 = 0 THEN 'me' ELSE 'peer' "
                           "END, 1 - i % 2, 'f' || i, '{}', {}, {} + i, 'm' || i, 'photo', 1600, "
                           "1200, ? FROM n",
                           uuid, chatId, downloaded ? "done" : "idle",
                           downloaded ? paths : std::string("NULL"), kBase));
    if (!insert.ok()) std::abort();
    (void)insert->bind(1, store::Value(store::Bytes(thumb.begin(), thumb.end())));
    if (!insert->step().ok()) std::abort();
    (void)db.exec("COMMIT");
  }
  ~ChatFixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

ChatFixture& fixture(Shape shape) {
  static std::map<Shape, std::unique_ptr<ChatFixture>> all;
  auto& f = all[shape];
  if (!f) f = std::make_unique<ChatFixture>(shape);
  return *f;
}

// What the first screen keeps of a row: a laid-out text, or a bubble's
// picture.
struct FirstScreen {
  std::vector<std::unique_ptr<text::FormattedTextItem>> texts;
  std::vector<QImage> pictures;
};

// A picture bubble as the chat screen draws it: its size from the row's
// dimensions, and the downloaded file at the bubble's bound or, before the
// download, the message's thumbnail at the 24 pixels the bubble asks for.
QImage bubblePicture(const QVariantMap& message) {
  const QSizeF size = media::bubbleSize(message.value("mediaType").toString(),
                                        message.value("mediaWidth").toLongLong(),
                                        message.value("mediaHeight").toLongLong());
  if (size.isEmpty()) std::abort();
  const QString local = message.value("localPath").toString();
  if (!local.isEmpty()) {
    const auto path = media::resolveMediaPath(local.toStdString());
    if (!path) std::abort();
    return media::MediaImageProvider::decode(
        media::MediaImageProvider::sourceId("bubble", QString::fromStdString(*path)), QSize());
  }
  return media::MediaImageProvider::decode(
      media::MediaImageProvider::sourceId("thumb", message.value("thumb").toString()),
      QSize(24, 0));
}

// The model's first page is built whole (every row map made), and the rows
// are laid out from the newest up until they fill a screen of the chat's
// height, as the list makes only the rows in sight.
void openFirstScreen(ChatFixture& f, FirstScreen& screen) {
  MessageListModel model;
  model.sources().setStorage(&f.service);
  model.setSelfId("me");
  model.setChatId(QString::fromStdString(f.chat->id().toString()));
  if (model.count() != kFirstScreen) std::abort();
  std::vector<QVariantMap> messages;
  for (int row = 0; row < model.count(); ++row) {
    messages.push_back(model.data(model.index(row), MessageListModel::MessageRole).toMap());
  }
  double filled = 0;
  for (auto it = messages.rbegin(); it != messages.rend() && filled < kScreenHeight; ++it) {
    const QVariantMap& message = *it;
    if (message.value("kind").toString() == QLatin1String("media")) {
      QImage picture = bubblePicture(message);
      if (picture.isNull()) std::abort();
      filled += media::bubbleSize("photo", 1600, 1200).height() + kRowLines;
      screen.pictures.push_back(std::move(picture));
      continue;
    }
    auto item = std::make_unique<text::FormattedTextItem>();
    item->setMaximumWidth(400);
    item->setText(message.value("body").toString());
    if (item->implicitHeight() <= 0) std::abort();
    filled += item->implicitHeight() + kRowLines;
    screen.texts.push_back(std::move(item));
  }
  if (filled < kScreenHeight) std::abort();
}

void open(Shape shape) {
  FirstScreen screen;
  openFirstScreen(fixture(shape), screen);
  benchmark::DoNotOptimize(screen.pictures.data());
}

// Text chat against `media`, each side keeping its fastest of `rounds`.
void compareWithText(benchmark::State& state, Shape media, const char* mediaName) {
  constexpr int kRounds = 5;
  double textMs = 0, mediaMs = 0;
  for (auto _ : state) {
    open(Shape::texts);  // warm the code and the page cache
    open(media);
    textMs = mediaMs = std::numeric_limits<double>::infinity();
    for (int round = 0; round < kRounds; ++round) {
      textMs = std::min(textMs, bench::msPerCall([] { open(Shape::texts); }, 150));
      mediaMs = std::min(mediaMs, bench::msPerCall([media] { open(media); }, 150));
    }
  }
  state.counters["ms_text"] = textMs;
  state.counters[mediaName] = mediaMs;
  state.counters["x_text"] = mediaMs / textMs;
}

void BM_OpenMediaChat(benchmark::State& state) {
  compareWithText(state, Shape::photos, "ms_photos");
}
BENCHMARK(BM_OpenMediaChat)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenMediaChatThumbs(benchmark::State& state) {
  compareWithText(state, Shape::photoThumbs, "ms_thumbs");
}
BENCHMARK(BM_OpenMediaChatThumbs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::chat

int main(int argc, char** argv) { return kandro::bench::runGuiBenchmarks(argc, argv); }
