// What a screen reader gets as a control's description: the control's id
// only when the app runs for the acceptance harness (KANDRO_ACCESSIBLE_IDS=1),
// else the words the control gives instead, or nothing. Read through the
// item's accessible interface, as the desktop's bridge reads it. (The
// program imports the Kandro.Ui module in modal_focus_test.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace kandro::ui {
namespace {

constexpr const char* kControls = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Ui
Window {
    width: 300
    height: 200
    visible: true
    Column {
        Button {
            objectName: "chatDetail.send"
            text: "Send"
            Accessible.description: AccessibleIds.of(objectName)
        }
        TextField {
            objectName: "newChat.kandroId.field"
            placeholderText: "Kandro ID"
            Accessible.description: AccessibleIds.of(objectName, placeholderText)
        }
    }
}
)";

struct Case {
  const char* name;
  const char* environment;  // KANDRO_ACCESSIBLE_IDS, or nullptr for unset
  const char* button;
  const char* field;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AccessibleIdsTest : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { qunsetenv("KANDRO_ACCESSIBLE_IDS"); }
};

TEST_P(AccessibleIdsTest, DescriptionsCarryIdsOnlyForTheHarness) {
  const Case& c = GetParam();
  if (c.environment != nullptr) {
    qputenv("KANDRO_ACCESSIBLE_IDS", c.environment);
  } else {
    qunsetenv("KANDRO_ACCESSIBLE_IDS");
  }
  // The engine makes its singleton, which reads the environment, when the
  // first control asks for it.
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(kControls, QUrl("qrc:/accessible_ids_test.qml"));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_TRUE(window) << component.errorString().toStdString();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  auto description = [&](const char* id) {
    auto* item = window->findChild<QQuickItem*>(id);
    QAccessibleInterface* accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return accessible ? accessible->text(QAccessible::Description).toStdString() : "(no control)";
  };
  EXPECT_EQ(description("chatDetail.send"), c.button);
  EXPECT_EQ(description("newChat.kandroId.field"), c.field);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, AccessibleIdsTest,
    ::testing::Values(Case{"Unset", nullptr, "", "Kandro ID"}, Case{"Zero", "0", "", "Kandro ID"},
                      Case{"Empty", "", "", "Kandro ID"},
                      Case{"One", "1", "chatDetail.send", "newChat.kandroId.field"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kandro::ui
