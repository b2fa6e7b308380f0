// The singletons an engine is lent or makes for itself: a lent one is handed
// out on every read and stays its lender's; an engine lent none makes one of
// its own once, on the first read, and releases it with itself.
#include "app/client/qml_services.h"

#include <memory>

#include <gtest/gtest.h>

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace kandro::app {
namespace {

class Setting : public QObject {
  Q_OBJECT

 public:
  explicit Setting(QObject* parent = nullptr) : QObject(parent) {}
};

class OtherSetting : public QObject {
  Q_OBJECT
};

TEST(QmlServicesTest, ALentSingletonIsHandedOutAndOutlivesTheEngine) {
  Setting lent;
  OtherSetting other;
  int made = 0;
  auto make = [&made](QJSEngine* owner) {
    ++made;
    return new Setting(owner);
  };
  {
    QQmlEngine engine;
    lendSingleton(engine, other);
    lendSingleton(engine, lent);
    EXPECT_EQ(lentOrOwn<Setting>(&engine, make), &lent);
    EXPECT_EQ(lentOrOwn<Setting>(&engine, make), &lent);
    EXPECT_EQ(QQmlEngine::objectOwnership(&lent), QQmlEngine::CppOwnership);
  }
  EXPECT_EQ(made, 0);
  // The engine took none of them with it.
  EXPECT_EQ(lent.parent(), nullptr);
}

TEST(QmlServicesTest, AnEngineLentNoneMakesItsOwnOnceAndReleasesIt) {
  int made = 0;
  auto make = [&made](QJSEngine* owner) {
    ++made;
    return new Setting(owner);
  };
  EXPECT_EQ(lentOrOwn<Setting>(nullptr, make), nullptr);
  EXPECT_EQ(made, 0);

  QPointer<Setting> own;
  {
    QQmlEngine engine;
    own = lentOrOwn<Setting>(&engine, make);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(lentOrOwn<Setting>(&engine, make), own.data());
    EXPECT_EQ(made, 1);
    // Another engine has its own.
    QQmlEngine second;
    Setting* secondOwn = lentOrOwn<Setting>(&second, make);
    EXPECT_NE(secondOwn, own.data());
    EXPECT_EQ(made, 2);
  }
  EXPECT_EQ(own, nullptr);
}

}  // namespace
}  // namespace kandro::app

#include "qml_services_test.moc"
