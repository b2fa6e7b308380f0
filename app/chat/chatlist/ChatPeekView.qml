pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.MessageRows
import Kandro.ChatList
import Kandro.Ui

// A quick, read-only look at a chat's newest messages, opened on the newest
// one. Clicking a message closes the peek and opens the chat; "Close" only
// closes it.
Popup {
    id: peek

    property var appViewModel: null
    property var chatViewModel: null
    // The app's voice player and chain: voice and video notes show their
    // own bubbles (not enlarged here); null shows the generic one.
    property QtObject notes: null
    property string chatId
    readonly property alias peekModel: rows

    // The peek closed; `openChat` tells whether a message was clicked.
    signal finished(bool openChat)

    objectName: "chatPeek"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.max(480, Math.min(640, parent ? parent.width - 40 : 480))
    height: Math.max(560, Math.min(720, parent ? parent.height - 40 : 560))
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    ChatPeekModel {
        id: rows
        appViewModel: peek.appViewModel
        chatViewModel: peek.chatViewModel
        chatId: peek.chatId
        active: peek.visible
    }

    property bool openRequested: false
    onAboutToShow: openRequested = false
    onClosed: finished(openRequested)

    function openChat() {
        openRequested = true;
        close();
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            Button {
                objectName: "chatPeek.close"
                Accessible.description: AccessibleIds.of(objectName)
                text: qsTr("Close")
                flat: true
                onClicked: peek.close()
            }
            Label {
                objectName: "chatPeek.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: rows.title
                textFormat: Text.PlainText
                font.bold: true
                elide: Text.ElideRight
            }
            // Balances the Close button so that the title stays centred.
            Item {
                implicitWidth: 60
            }
        }

        Label {
            objectName: "chatPeek.readError"
            Layout.fillWidth: true
            Layout.margins: 8
            visible: rows.historyReadError !== ""
            wrapMode: Text.WordWrap
            text: qsTr("The history of this chat could not be read") + "\n" + rows.historyReadError
        }

        // The rows rest on the bottom edge, as a chat does, when they do not
        // fill the height.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "chatPeek.rows"
                anchors.bottom: parent.bottom
                width: parent.width
                height: Math.min(parent.height, contentHeight)
                clip: true
                // A list of its own to assistive technology, so that a point outside it
                // never finds a row it scrolled out of sight.
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Messages")
                spacing: 8
                model: rows
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                }
                // Opens on the newest message, at the bottom.
                onCountChanged: Qt.callLater(() => list.positionViewAtEnd())
                delegate: MessageRow {
                    required property string rowId
                    required property var batch
                    objectName: "chatPeek.row." + rowId
                    forwardBatch: batch || null
                    width: ListView.view.width - 16
                    x: 8
                    isGroup: rows.isGroup
                    notes: peek.notes
                    onTapped: peek.openChat()
                }
            }
        }
    }
}
