// The link-this-device screen's model over an encryption status: the
// code fetched on appearance and on each change of the state other than to
// "ready", a change to "ready" closing the screen, the error texts, the new
// keys and the copied code.
#include <gtest/gtest.h>

#include <array>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>

#include "app/client/e2ee_status.h"
#include "app/encryption/link_this_device.h"

namespace kandro::encryption {
namespace {

struct Harness {
  Harness() {
    status.applyState(QStringLiteral("needs_link"));
    model = std::make_unique<LinkThisDeviceModel>(
        LinkThisDeviceModel::Deps{[this]() -> std::optional<QString> {
                                    ++fetches;
                                    return code;
                                  },
                                  [this](const QString& password) {
                                    passwords.push_back(password);
                                    return false;
                                  }});
    model->setE2EEStatus(&status);
  }
  app::E2EEStatus status;
  std::optional<QString> code;
  int fetches = 0;
  std::vector<QString> passwords;
  std::unique_ptr<LinkThisDeviceModel> model;
};

TEST(LinkThisDevice, ErrorTexts) {
  struct Case {
    const char* error;
    const char* text;
  };
  constexpr std::array cases = {
      Case{"invalid_password", "Wrong password"},
      Case{"too_many_attempts", "Too many attempts. Try again later."},
      Case{"Invalid_Password", "Couldn't reach the server — check your connection and try again"},
      Case{"network", "Couldn't reach the server — check your connection and try again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(linkErrorText(QString::fromUtf8(c.error)), QString::fromUtf8(c.text));
  }
}

TEST(LinkThisDevice, TheCodeFollowsTheStateAndReadyCloses) {
  Harness h;
  QSignalSpy dismissed(h.model.get(), &LinkThisDeviceModel::dismissRequested);
  // No code yet (no client): the spinner.
  h.model->appear();
  EXPECT_EQ(h.model->code(), QString());
  EXPECT_EQ(h.fetches, 1);

  // The client connected: the next change fetches the code.
  h.code = QStringLiteral("kandro-link:abc");
  h.status.applyState(QStringLiteral("unknown"));
  EXPECT_EQ(h.model->code(), QStringLiteral("kandro-link:abc"));
  // The same state again is no change.
  h.status.applyState(QStringLiteral("unknown"));
  EXPECT_EQ(h.fetches, 2);
  // Gone again: back to the spinner.
  h.code.reset();
  h.status.applyState(QStringLiteral("needs_link"));
  EXPECT_EQ(h.model->code(), QString());
  EXPECT_EQ(dismissed.count(), 0);

  h.status.applyState(QStringLiteral("ready"));
  EXPECT_EQ(dismissed.count(), 1);
  EXPECT_EQ(h.fetches, 3);
}

TEST(LinkThisDevice, AReadyItFindsDoesNotCloseIt) {
  app::E2EEStatus status;
  status.applyState(QStringLiteral("ready"));
  LinkThisDeviceModel model(LinkThisDeviceModel::Deps{[] { return std::optional<QString>(); }, {}});
  model.setE2EEStatus(&status);
  QSignalSpy dismissed(&model, &LinkThisDeviceModel::dismissRequested);
  model.appear();
  status.applyState(QStringLiteral("ready"));
  EXPECT_EQ(dismissed.count(), 0);
}

TEST(LinkThisDevice, NewKeysAndTheErrorShown) {
  Harness h;
  QSignalSpy error(h.model.get(), &LinkThisDeviceModel::errorTextChanged);
  h.model->makeNewKeys(QStringLiteral(""));
  h.model->makeNewKeys(QStringLiteral("secret"));
  EXPECT_EQ(h.passwords, (std::vector<QString>{QString(), QStringLiteral("secret")}));
  h.status.noteError(QStringLiteral("invalid_password"));
  EXPECT_EQ(h.model->errorText(), QStringLiteral("Wrong password"));
  EXPECT_EQ(error.count(), 1);
  // The status clears it at the next attempt.
  h.status.resetKeys(QStringLiteral("again"));
  EXPECT_EQ(h.model->errorText(), QString());
}

TEST(LinkThisDevice, CopyCodePutsExactlyTheCodeOnTheClipboard) {
  Harness h;
  h.code = QStringLiteral("kandro-link:abc");
  h.model->appear();
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  h.model->copyCode();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kandro-link:abc"));
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

}  // namespace
}  // namespace kandro::encryption
