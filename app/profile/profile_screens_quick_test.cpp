// Qt Quick Test entry for the profile screens: a profile store without a
// client over temporary folders, whose own and peers' profiles the tests set
// from the service's JSON form, and a private home with saved GIFs of the
// tests' making. With KANDRO_SHOTS naming a folder
// the tests save their pictures there.
#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQuickTest>

#include <nlohmann/json.hpp>

#include "app/client/qml_services.h"
#include "app/library/library_test_support.h"
#include "app/media/library/media_library.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/view/media_view_test_support.h"
#include "app/people/profiles/profile_store.h"
#include "app/people/profiles/profile_wire.h"
#include "app/platform/private_home.h"
#include "app/profile/profile_services.h"
#include "app/state/manual_clock.h"

Q_IMPORT_QML_PLUGIN(Kandro_ProfilePlugin)
Q_IMPORT_QML_PLUGIN(Kandro_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_RecoveryPlugin)
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

class ProfileTestProbe : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString shots READ shots CONSTANT)
  Q_PROPERTY(QObject* store READ store CONSTANT)

 public:
  explicit ProfileTestProbe(const QString& folder)
      : store_(clock_, {folder + "/data", folder + "/caches"}) {}

  QString shots() const { return qEnvironmentVariable("KANDRO_SHOTS"); }
  QObject* store() { return &store_; }

  // The own profile becomes the view in `json` (the service's form).
  Q_INVOKABLE bool setStoredProfile(const QString& json) {
    const auto parsed = nlohmann::json::parse(json.toStdString(), nullptr, false);
    const auto view = kandro::profile::decodeView(parsed);
    if (!view) return false;
    store_.applyOwnView(*view);
    return true;
  }
  // A peer's profile as the service answers it (its JSON view form).
  Q_INVOKABLE bool setPeerProfile(const QString& json) {
    const auto view = nlohmann::json::parse(json.toStdString(), nullptr, false);
    if (!kandro::profile::decodeView(view)) return false;
    const nlohmann::json answer = {{"op", "result"}, {"profile", view}};
    store_.handleProfileResult(QString::fromStdString(answer.dump()));
    return true;
  }
  // A two-frame GIF among the saved GIFs, as a file URL.
  Q_INVOKABLE QUrl saveGif(const QString& name) const {
    QImage red(64, 64, QImage::Format_ARGB32), blue = red;
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    const auto gif = kandro::media::writeGIF({{red, 0.1}, {blue, 0.1}});
    const QString path = kandro::library::savedGIFFolder() + "/" + name;
    QFile file(path);
    if (!gif || !file.open(QIODevice::WriteOnly) || file.write(*gif) != gif->size()) return {};
    return QUrl::fromLocalFile(path);
  }
  Q_INVOKABLE void setSaveError(const QString& text) {
    store_.saving().setSaveError(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
  }
  Q_INVOKABLE bool hasSaveError() const { return store_.saving().saveError().has_value(); }
  // A half-transparent picture in the home folder, as a file URL.
  Q_INVOKABLE QUrl writePicture(const QString& name) const {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(QColor(255, 160, 0, 128));
    const QString path = QDir::homePath() + "/" + name;
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
  }

 private:
  kandro::state::testing::ManualClock clock_{kandro::store::dateFromSeconds(1'800'000'000)};
  kandro::profile::ProfileStore store_;
};

class ProfileScreensSetup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { kandro::app::usePrivateHome(home_.path()); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    probe_ = std::make_unique<ProfileTestProbe>(home_.path());
    kandro::media::testing::giveMediaViewStandIns(*engine);
    kandro::library::giveLibraryStandIns(*engine);
    kandro::app::giveServices(*engine, std::make_unique<kandro::profile::ProfileServices>(
                                           kandro::profile::ProfileServices::Parts{}));
    qmlRegisterSingletonInstance("Kandro.Testing", 1, 0, "Probe", probe_.get());
  }

 private:
  QTemporaryDir home_;
  std::unique_ptr<ProfileTestProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(profile_screens, ProfileScreensSetup)
#include "profile_screens_quick_test.moc"
