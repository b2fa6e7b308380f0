import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.ChatList
import Kandro.Contacts
import Kandro.Library
import Kandro.Ui

// "Blocked": every blocked user, in code-point order of the ids, under the
// stored contact's name when there is one. Unblocking (right-click menu or
// the row's button) asks nothing; the row goes as soon as the list drops it.
Page {
    id: view

    readonly property alias model: blocked

    signal dismissed

    objectName: "blocked"
    padding: 0

    BlockedUsersModel {
        id: blocked
        services: ContactsServices
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: qsTr("Blocked")
                font.bold: true
            }
            ToolButton {
                text: qsTr("Done")
                onClicked: view.dismissed()
            }
        }
    }

    Label {
        objectName: "blocked.empty"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 20
        visible: blocked.isEmpty
        text: qsTr("Nobody is blocked")
        color: AppPalette.secondaryText
    }

    ListView {
        anchors.fill: parent
        clip: true
        // A list of its own to assistive technology, so that a point outside it
        // never finds a row it scrolled out of sight.
        Accessible.role: Accessible.List
        Accessible.name: qsTr("Blocked")
        model: blocked
        // One stop of Tab (see ListRow).
        activeFocusOnTab: true
        keyNavigationEnabled: true
        // A list filled while it was hidden has no current row yet; the
        // keyboard starts at the top.
        onActiveFocusChanged: {
            if (activeFocus && currentIndex < 0 && count > 0)
                currentIndex = 0;
        }
        delegate: ListRow {
            id: blockedRow
            required property string userId
            required property string name
            required property string initial
            objectName: "blocked.row." + userId
            width: ListView.view.width
            contentItem: RowLayout {
                spacing: 12
                PeerAvatar {
                    kandroId: blockedRow.userId
                    initial: blockedRow.initial
                    size: 36
                }
                Label {
                    Layout.fillWidth: true
                    text: blockedRow.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                }
                Button {
                    objectName: "blocked.unblock." + blockedRow.userId
                    Accessible.name: qsTr("Unblock")
                    flat: true
                    contentItem: RowLayout {
                        spacing: 4
                        SymbolImage {
                            name: "hand.raised.slash"
                            color: AppPalette.blue
                            pointSize: 12
                        }
                        Label {
                            text: qsTr("Unblock")
                            color: AppPalette.blue
                        }
                    }
                    onClicked: blocked.unblock(blockedRow.userId)
                }
            }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: rowMenu.popup()
            }
            Menu {
                id: rowMenu
                MenuItem {
                    text: qsTr("Unblock")
                    onTriggered: blocked.unblock(blockedRow.userId)
                }
            }
        }
    }
}
