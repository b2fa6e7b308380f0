import QtQuick
import QtQuick.Controls

// A message's context menu on a secondary click. While `menuEnabled` is false
// (the list is selecting messages) or there are no items, no menu opens.
MouseArea {
    id: menuArea

    property bool menuEnabled: true
    // Menu entries, in order: {text, action} where `action` is a function.
    property var items: []
    readonly property bool menuOpen: menu.visible

    acceptedButtons: Qt.RightButton
    onClicked: mouse => {
        if (menuArea.menuEnabled && menuArea.items.length > 0) {
            menu.popup();
        }
    }

    Menu {
        id: menu
        objectName: "message.menu"

        Instantiator {
            model: menuArea.items
            delegate: MenuItem {
                required property var modelData
                text: modelData.text
                onTriggered: modelData.action()
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
