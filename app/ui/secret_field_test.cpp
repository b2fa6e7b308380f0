// The secret field as an accessibility client reads its text: nothing of
// the secret, whether it shows or not; revealed, what the screen shows.
// Offscreen no accessibility client is active, so the text field does not
// give itself its accessible role: the test gives it the one it takes on a
// desktop. (The program imports the Kandro.Ui module in
// modal_focus_test.cpp.)
#include <gtest/gtest.h>

#include <memory>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace kandro::ui {
namespace {

constexpr const char* kSecret = "alice-demo-pass";

constexpr const char* kFieldWindow = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Ui
Window {
    width: 400
    height: 200
    visible: true
    component Field: SecretField {
        Accessible.role: Accessible.EditableText
        text: "alice-demo-pass"
    }
    Column {
        Field { objectName: "shown" }
        Field { objectName: "hidden"; visible: false }
        Field { objectName: "revealed"; revealed: true }
    }
}
)";

class SecretFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kFieldWindow, QUrl("qrc:/secret_field_test.qml"));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QAccessibleInterface* accessible(const char* name) const {
    auto* field = window->findChild<QQuickItem*>(name);
    return field ? QAccessible::queryAccessibleInterface(field) : nullptr;
  }

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(SecretFieldTest, APasswordFieldGivesNoTextAwayShownOrHidden) {
  for (const char* name : {"shown", "hidden"}) {
    SCOPED_TRACE(name);
    QAccessibleInterface* field = accessible(name);
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->text(QAccessible::Value).contains(kSecret));
    EXPECT_FALSE(field->text(QAccessible::Name).contains(kSecret));
    QAccessibleTextInterface* text = field->textInterface();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->characterCount(), QString(kSecret).size());
    const QString all = text->text(0, text->characterCount());
    EXPECT_FALSE(all.contains(kSecret)) << all.toStdString();
    EXPECT_FALSE(all.contains('a')) << all.toStdString();
  }
}

TEST_F(SecretFieldTest, ARevealedFieldReadsWhatTheScreenShows) {
  QAccessibleInterface* field = accessible("revealed");
  ASSERT_TRUE(field);
  QAccessibleTextInterface* text = field->textInterface();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(0, text->characterCount()), kSecret);
}

}  // namespace
}  // namespace kandro::ui
