// kandro-dev-set-avatar --server HOST:PORT --token TOKEN --user NAME
//   signs in to a local server with a token the server was started with
//   (TOKEN=NAME) and saves an animated GIF as NAME's profile picture, so that
//   the other app instances show it in their avatars. A manual tool for
//   trying the avatars out; not installed.
#include <cmath>
#include <cstdio>
#include <future>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include "app/client/kandro_client.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/keychain_store.h"
#include "app/state/state_clock.h"

namespace {

QByteArray orbitGif() {
  std::vector<kandro::media::GifFrame> frames;
  for (int i = 0; i < 16; ++i) {
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(QColor(90, 200, 150));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    p.drawEllipse(QPointF(80, 80), 30, 30);
    p.setBrush(QColor(40, 70, 160));
    const double a = i * M_PI / 8;
    p.drawEllipse(QPointF(80 + 52 * std::cos(a), 80 + 52 * std::sin(a)), 16, 16);
    p.end();
    frames.push_back({image, 0.07});
  }
  return *kandro::media::writeGIF(frames);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QString server, token, user;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == "--server") server = args[i + 1];
    if (args[i] == "--token") token = args[i + 1];
    if (args[i] == "--user") user = args[i + 1];
  }
  if (server.isEmpty() || token.isEmpty() || user.isEmpty()) {
    std::fputs("usage: kandro-dev-set-avatar --server HOST:PORT --token TOKEN --user NAME\n",
               stderr);
    return 2;
  }
  QTemporaryDir dir;
  kandro::app::KandroClient::Config cfg;
  cfg.addr = server;
  cfg.token = token;
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = dir.path();
  auto client = std::make_shared<kandro::app::KandroClient>(
      cfg, kandro::app::KandroClient::Services{
               std::make_shared<kandro::app::MemoryKeychainStore>(), {}, {}});
  auto connected = std::async(std::launch::async, [client] { return client->connect(); });
  while (connected.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents();
  if (!connected.get().ok()) {
    std::fputs("kandro-dev-set-avatar: could not connect\n", stderr);
    return 1;
  }
  kandro::state::QtStateClock clock;
  kandro::profile::ProfileStore store(clock, {dir.path() + "/data", dir.path() + "/caches"});
  store.log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
  store.attach(client, user);
  QTimer::singleShot(1500, [&] {
    kandro::profile::ProfileDraft draft = store.profile();
    draft.avatar = orbitGif();
    draft.avatarColor = "#5AC8A0";
    store.saving().save(draft);
  });
  QObject::connect(&store.saving(), &kandro::profile::ProfileSave::savedCountChanged, [&] {
    std::fprintf(stderr, "saved%s\n",
                 store.saving().saveError() ? qPrintable(": " + *store.saving().saveError()) : "");
    client->close([] { QCoreApplication::quit(); });
  });
  QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
  return QCoreApplication::exec();
}
