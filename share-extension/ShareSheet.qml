pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The share sheet: "Send to" a chat of the targets list, or Cancel.
ApplicationWindow {
    id: window
    required property var sheet
    width: 360
    height: 440
    minimumWidth: 360
    maximumWidth: 360
    minimumHeight: 440
    maximumHeight: 440
    visible: true
    title: qsTr("Send with Kandro")
    readonly property bool failed: window.sheet.failure !== ""

    // Closing the window is the same as Cancel: the tool ends with the
    // cancelled status, and nothing is shared.
    onClosing: window.sheet.cancel()

    Shortcut {
        sequence: StandardKey.Cancel
        onActivated: window.sheet.cancel()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            Label {
                text: qsTr("Send to")
                font.bold: true
                font.pixelSize: 15
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "share.cancel"
                // A failed share has nothing left to cancel: the button
                // closes the sheet.
                text: window.failed ? qsTr("Close") : qsTr("Cancel")
                onClicked: window.sheet.cancel()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: palette.mid
        }

        // Preparing: after the first pick, until the tool ends.
        Item {
            visible: window.sheet.sending && !window.failed
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                spacing: 12
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: window.sheet.sending
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Preparing…")
                    font.bold: true
                    font.pixelSize: 15
                }
            }
        }

        // Not shared: why, until the user closes the sheet.
        Item {
            objectName: "share.failure"
            visible: window.failed
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: 300
                spacing: 8
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Not shared")
                    font.bold: true
                    font.pixelSize: 17
                }
                Label {
                    objectName: "share.failureText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: window.sheet.failure
                }
            }
        }

        // No chats.
        Item {
            objectName: "share.noChats"
            visible: !window.sheet.sending && !window.sheet.hasTargets
            Layout.fillWidth: true
            Layout.fillHeight: true
            Column {
                anchors.centerIn: parent
                width: 300
                spacing: 8
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "\u{1F4AC}"
                    font.pixelSize: 40
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("No chats yet")
                    font.bold: true
                    font.pixelSize: 17
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTr("Open Kandro and start a chat first.")
                    color: palette.placeholderText
                }
            }
        }

        // Picker.
        TextField {
            objectName: "share.search"
            visible: !window.sheet.sending && window.sheet.hasTargets
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            placeholderText: qsTr("Search chats")
            focus: true
            onTextChanged: window.sheet.search = text
        }
        ListView {
            objectName: "share.list"
            visible: !window.sheet.sending && window.sheet.hasTargets
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: window.sheet.filtered
            delegate: ItemDelegate {
                required property var modelData
                objectName: "share.row." + modelData.peerId
                width: ListView.view.width
                text: modelData.title
                leftPadding: 12
                onClicked: window.sheet.pick(modelData.peerId)
            }
            ScrollIndicator.vertical: ScrollIndicator { }
        }
    }
}
