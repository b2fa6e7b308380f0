pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Account
import Kandro.Ui

// The mark at the end of a profile row: who may see the field (a globe, two
// people or a lock). Opening it offers the choices; picking one reports it
// through `chosen`. Disabled, and faded, while the field is blank.
ToolButton {
    id: mark

    // 0 everyone, 1 contacts, 2 only me.
    property int visibility: 0
    property bool hasValue: false
    property var options: [0, 1, 2]
    // The titles, from the view model's catalogue.
    property var titles: [qsTr("Everyone"), qsTr("My Contacts"), qsTr("Only Me")]

    readonly property alias menu: choices

    signal chosen(int visibility)

    function symbolOf(v) {
        return v === 0 ? "globe" : v === 1 ? "person.2.fill" : "lock.fill";
    }

    objectName: "profile.visibility"
    enabled: hasValue
    opacity: hasValue ? 1.0 : 0.35
    implicitWidth: 28
    flat: true
    Accessible.name: qsTr("Visible to %1").arg(titles[visibility])
    contentItem: SymbolImage {
        name: mark.symbolOf(mark.visibility)
        color: mark.visibility === 2 ? AppPalette.secondaryText : AppPalette.blue
        pointSize: 13
    }
    onClicked: choices.open()

    Menu {
        id: choices
        objectName: "profile.visibility.menu"
        title: qsTr("Visible to")
        Repeater {
            model: mark.options
            MenuItem {
                required property int modelData
                objectName: "profile.visibility.option" + modelData
                text: mark.titles[modelData]
                checkable: true
                checked: mark.visibility === modelData
                onTriggered: mark.chosen(modelData)
            }
        }
    }
}
