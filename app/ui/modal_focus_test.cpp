// The focus keeper on a real Qt Quick window (offscreen), driven by keys as a
// person at the keyboard drives it: a modal popup takes the focus when it
// opens and keeps it from the window behind, a dialog or menu over it takes
// it in turn, and each gives it back to what opened it. A layer of the
// window (a viewer over it) holds the focus the same way, below any popup.
#include <gtest/gtest.h>

#include <memory>

#include <QtQml/qqmlextensionplugin.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// The module under test, for every test file of the program.
Q_IMPORT_QML_PLUGIN(Kandro_UiPlugin)

namespace kandro::ui {
namespace {

// A window with a field and a "+" button behind; "+" opens a menu whose item
// opens the sheet (a plain modal popup, which asks for no focus of its own).
// In the sheet, "confirm" opens a modal dialog and "more" a menu.
constexpr const char* kFocusWindow = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Ui
ApplicationWindow {
    id: window
    width: 480
    height: 360
    visible: true
    ModalFocus { window: window }
    Column {
        TextField { objectName: "behind"; focus: true }
        Button {
            objectName: "plus"
            text: "+"
            onClicked: menu.open()
            Menu {
                id: menu
                MenuItem { text: "New"; onTriggered: sheet.open() }
            }
        }
    }
    Popup {
        id: sheet
        objectName: "sheet"
        modal: true
        closePolicy: Popup.CloseOnEscape
        anchors.centerIn: parent
        Column {
            Button { objectName: "confirm"; text: "Confirm"; onClicked: dialog.open() }
            TextField { objectName: "field" }
            Button {
                objectName: "more"
                text: "More"
                onClicked: more.open()
                Menu {
                    id: more
                    objectName: "moreMenu"
                    MenuItem { text: "One" }
                }
            }
        }
    }
    Dialog {
        id: dialog
        objectName: "dialog"
        modal: true
        closePolicy: Popup.CloseOnEscape
        anchors.centerIn: parent
        Button { objectName: "yes"; text: "Yes" }
    }
}
)";

// A window with a layer over its content: a viewer of three buttons, the
// middle one opening a menu, shown while `viewing`. The button behind opens
// a sheet.
constexpr const char* kLayerWindow = R"(
import QtQuick
import QtQuick.Controls
import Kandro.Ui
ApplicationWindow {
    id: window
    width: 480
    height: 360
    visible: true
    property bool viewing: false
    ModalFocus { window: window; layers: [viewer] }
    Column {
        TextField { objectName: "behind"; focus: true }
        Button { objectName: "open"; text: "Open"; onClicked: sheet.open() }
    }
    FocusScope {
        id: viewer
        objectName: "viewer"
        anchors.fill: parent
        z: 9
        visible: window.viewing
        Row {
            Button { objectName: "first"; text: "First" }
            Button {
                objectName: "second"
                text: "Second"
                onClicked: menu.open()
                Menu {
                    id: menu
                    objectName: "menu"
                    MenuItem { text: "One" }
                }
            }
            Button { objectName: "last"; text: "Last" }
        }
    }
    Popup {
        id: sheet
        objectName: "sheet"
        modal: true
        closePolicy: Popup.CloseOnEscape
        anchors.centerIn: parent
        Button { objectName: "inSheet"; text: "In the sheet" }
    }
}
)";

class ModalFocusTest : public ::testing::Test {
 protected:
  void SetUp() override { load(kFocusWindow); }

  void load(const char* qml) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl("qrc:/modal_focus_test.qml"));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  QObject* object(const char* name) const { return window->findChild<QObject*>(name); }
  QQuickItem* item(const char* name) const { return window->findChild<QQuickItem*>(name); }
  QQuickItem* focus() const { return window->activeFocusItem(); }

  // Whether the focus is inside the popup `name` (its item holds the
  // popup's content).
  bool focusIn(const char* name) const {
    auto* content = object(name)->property("contentItem").value<QQuickItem*>();
    QQuickItem* popupItem = content ? content->parentItem() : nullptr;
    return popupItem && focus() && (focus() == popupItem || popupItem->isAncestorOf(focus()));
  }
  bool opened(const char* name) const { return object(name)->property("opened").toBool(); }
  bool focusInItem(const char* name) const {
    QQuickItem* outer = item(name);
    return focus() && (focus() == outer || outer->isAncestorOf(focus()));
  }

  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(window.get(), k, mods);
  }

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(ModalFocusTest, ASheetTakesTheFocusKeepsItAndGivesItBack) {
  ASSERT_EQ(focus(), item("behind"));
  ASSERT_TRUE(QMetaObject::invokeMethod(object("sheet"), "open"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("sheet"); }));
  EXPECT_TRUE(focusIn("sheet"));

  // Tab and Shift+Tab go round inside.
  for (const auto mods : {Qt::NoModifier, Qt::ShiftModifier}) {
    for (int i = 0; i < 5; ++i) {
      key(Qt::Key_Tab, mods);
      EXPECT_TRUE(focusIn("sheet")) << "after Tab " << i;
    }
  }
  // An item behind asking for the focus (as an accessibility client's
  // focus request does) does not keep it.
  item("behind")->forceActiveFocus();
  EXPECT_TRUE(focusIn("sheet"));
  item("plus")->forceActiveFocus();
  EXPECT_TRUE(focusIn("sheet"));

  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !object("sheet")->property("visible").toBool(); }));
  EXPECT_EQ(focus(), item("behind"));
}

TEST_F(ModalFocusTest, ASheetOpenedFromAMenuGivesTheFocusToWhatOpenedTheMenu) {
  item("plus")->forceActiveFocus();
  key(Qt::Key_Space);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("sheet"); }));
  EXPECT_TRUE(focusIn("sheet"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !object("sheet")->property("visible").toBool(); }));
  EXPECT_EQ(focus(), item("plus"));
}

TEST_F(ModalFocusTest, ADialogOrAMenuOverTheSheetTakesTheFocusInTurn) {
  ASSERT_TRUE(QMetaObject::invokeMethod(object("sheet"), "open"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("sheet"); }));

  // The dialog over the sheet holds the focus; closing it gives the focus
  // back to the sheet's button that opened it.
  item("confirm")->forceActiveFocus();
  key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("dialog"); }));
  EXPECT_TRUE(focusIn("dialog"));
  item("field")->forceActiveFocus();
  EXPECT_TRUE(focusIn("dialog")) << "the sheet below took the focus from the dialog";
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !object("dialog")->property("visible").toBool(); }));
  EXPECT_EQ(focus(), item("confirm"));

  // A menu opened from the sheet may have the focus: it is above the sheet.
  item("more")->forceActiveFocus();
  key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("moreMenu"); }));
  EXPECT_TRUE(focusIn("moreMenu"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !object("moreMenu")->property("visible").toBool(); }));
  EXPECT_EQ(focus(), item("more"));
  EXPECT_TRUE(opened("sheet"));
}

class LayerFocusTest : public ModalFocusTest {
 protected:
  void SetUp() override { load(kLayerWindow); }
  void view(bool on) { window->setProperty("viewing", on); }
};

TEST_F(LayerFocusTest, ALayerTakesTheFocusGoesRoundWithTabAndGivesItBack) {
  ASSERT_EQ(focus(), item("behind"));
  view(true);
  EXPECT_TRUE(focusInItem("viewer"));

  // Tab visits the three buttons and comes round to the first; Shift+Tab
  // goes round the other way.
  key(Qt::Key_Tab);
  EXPECT_EQ(focus(), item("first"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focus(), item("second"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focus(), item("last"));
  key(Qt::Key_Tab);
  EXPECT_EQ(focus(), item("first")) << "Tab left the layer";
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focus(), item("last")) << "Shift+Tab left the layer";
  key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(focus(), item("second"));

  item("behind")->forceActiveFocus();
  EXPECT_TRUE(focusInItem("viewer"));
  view(false);
  EXPECT_EQ(focus(), item("behind"));
}

TEST_F(LayerFocusTest, PopupsStandAboveALayer) {
  // A sheet open when the layer comes keeps the focus, and the layer takes
  // it when the sheet closes, not the button behind that opened the sheet.
  item("open")->forceActiveFocus();
  key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("sheet"); }));
  view(true);
  EXPECT_TRUE(focusIn("sheet"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !object("sheet")->property("visible").toBool(); }));
  EXPECT_TRUE(focusInItem("viewer"));

  // A menu opened in the layer has the focus, and gives it back.
  item("second")->forceActiveFocus();
  key(Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened("menu"); }));
  EXPECT_TRUE(focusIn("menu"));
  key(Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !object("menu")->property("visible").toBool(); }));
  EXPECT_EQ(focus(), item("second"));

  // The layer gone, the focus is where it was before all of it.
  view(false);
  EXPECT_EQ(focus(), item("open"));
}

}  // namespace
}  // namespace kandro::ui
