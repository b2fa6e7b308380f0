import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Groups
import Kandro.Library
import Kandro.Ui

// The join-by-link sheet: the link field with "Paste Link" and its footer,
// the previewed group or channel with its join button, and any failure in
// red; "Cancel" and, while a request runs, a busy indicator in the toolbar.
// The opener frames the screen in a sheet, closes it on `dismissed` and
// calls `disappear()` once it has gone, however it was closed.
Page {
    id: view

    // The real app state (see JoinGroupModel).
    property var appViewModel: null
    // The opener's link: a channel found by search, a link opened in a chat.
    property string initialLink: ""
    readonly property alias model: joinGroup

    signal dismissed

    function disappear() {
        joinGroup.disappear();
    }

    objectName: "joinGroup"
    padding: 0
    Component.onCompleted: joinGroup.shown()

    JoinGroupModel {
        id: joinGroup
        appViewModel: view.appViewModel
        initialLink: view.initialLink
        onDismissRequested: view.dismissed()
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                objectName: "joinGroup.cancel"
                text: qsTr("Cancel")
                onClicked: view.dismissed()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Join by Link")
                font.bold: true
                elide: Text.ElideRight
            }
            BusyIndicator {
                objectName: "joinGroup.busy"
                running: joinGroup.busy
                visible: joinGroup.busy
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
            }
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: 420
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 10

            Label {
                Layout.topMargin: 14
                Layout.leftMargin: 16
                text: qsTr("Invitation link")
                font.bold: true
                color: AppPalette.secondaryText
            }
            FramedTextArea {
                objectName: "joinGroup.link"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                placeholderText: joinGroup.placeholder
                wrapMode: TextEdit.WrapAnywhere
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: joinGroup.linkText
                onTextChanged: joinGroup.linkText = text
            }
            Button {
                objectName: "joinGroup.paste"
                Layout.leftMargin: 12
                text: qsTr("Paste Link")
                onClicked: joinGroup.paste()
            }
            Label {
                objectName: "joinGroup.footer"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: text.length > 0
                text: joinGroup.footerText
                wrapMode: Text.Wrap
            }

            ColumnLayout {
                objectName: "joinGroup.card"
                visible: joinGroup.hasCard
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                RowLayout {
                    spacing: 12
                    PeerAvatar {
                        kandroId: joinGroup.cardRoom
                        initial: joinGroup.cardInitial
                        tint: "#007AFF"
                        size: 56
                    }
                    ColumnLayout {
                        spacing: 4
                        Label {
                            objectName: "joinGroup.name"
                            Accessible.description: AccessibleIds.of(objectName)
                            text: joinGroup.cardName
                            textFormat: Text.PlainText
                            font.bold: true
                        }
                        Label {
                            objectName: "joinGroup.kind"
                            text: joinGroup.kindLine
                            font.pixelSize: 12
                            color: AppPalette.secondaryText
                        }
                    }
                }
                Label {
                    objectName: "joinGroup.description"
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: joinGroup.cardDescription
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "joinGroup.join"
                    text: joinGroup.joinLabel
                    enabled: !joinGroup.busy
                    onClicked: joinGroup.join()
                }
            }

            Label {
                objectName: "joinGroup.error"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: joinGroup.hasError
                text: joinGroup.errorText
                textFormat: Text.PlainText
                color: "red"
                wrapMode: Text.Wrap
            }
        }
    }
}
