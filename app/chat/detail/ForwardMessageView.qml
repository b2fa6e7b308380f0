import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail
import Kandro.Profile
import Kandro.Ui

// The sheet in which the user picks where forwarded messages go: a Kandro ID
// typed by hand (or filled in from a contact or a person found on the
// service), or an existing chat; when no chat is left to offer, a line says
// so. It knows nothing of what is forwarded: the
// chosen id goes to `onPick` once, right before the sheet closes. Cancel,
// Escape or any other way out closes it without a pick; every way out drops
// the pending search and empties the search results.
Dialog {
    id: sheet

    property var appViewModel: null
    property var chatViewModel: null
    // The peer of the chat the messages come from: never offered.
    property string excludingPeerKandroId: ""
    // Takes the chosen target id.
    property var onPick: null
    readonly property alias model: targets

    signal dismissed

    objectName: "forwardMessage.sheet"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 0
    implicitWidth: 440
    implicitHeight: 560
    width: Math.min(implicitWidth, parent ? parent.width - 40 : implicitWidth)
    height: Math.min(implicitHeight, parent ? parent.height - 40 : implicitHeight)
    closePolicy: Popup.CloseOnEscape

    ForwardTargetsModel {
        id: targets
        appViewModel: sheet.appViewModel
        chatViewModel: sheet.chatViewModel
        excludedId: sheet.excludingPeerKandroId
        onPicked: id => {
            if (typeof sheet.onPick === "function")
                sheet.onPick(id);
            sheet.close();
        }
    }

    onAboutToShow: targets.load()
    onClosed: {
        targets.disappear();
        dismissed();
    }
    Component.onDestruction: targets.disappear()

    header: ToolBar {
        background: Rectangle {
            color: AppPalette.gray6
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Button {
                objectName: "forwardMessage.cancel"
                flat: true
                text: qsTr("Cancel")
                onClicked: sheet.close()
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: qsTr("Forward Message")
            }
            Item {
                implicitWidth: 60
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        TextField {
            objectName: "forwardMessage.search"
            Layout.fillWidth: true
            Layout.margins: 10
            placeholderText: qsTr("Search chats")
            Accessible.name: placeholderText
            text: targets.searchText
            onTextEdited: targets.searchText = text
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            Column {
                width: parent.width
                spacing: 4
                padding: 10

                SectionTitle {
                    text: qsTr("Forward to a Kandro ID")
                }
                TextField {
                    id: idField
                    objectName: "forwardMessage.kandroId.field"
                    width: parent.width - 20
                    placeholderText: qsTr("Kandro ID")
                    Accessible.name: placeholderText
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    // Every edit is normalised; the field shows what the
                    // model kept, also after a row filled it in.
                    onTextEdited: {
                        targets.kandroId = text;
                        if (text !== targets.kandroId)
                            text = targets.kandroId;
                    }
                    Connections {
                        target: targets
                        function onKandroIdChanged() {
                            if (idField.text !== targets.kandroId)
                                idField.text = targets.kandroId;
                        }
                    }
                }
                Button {
                    objectName: "forwardMessage.sendToId"
                    text: qsTr("Send to This ID")
                    enabled: targets.canSend
                    onClicked: targets.send()
                }

                SectionTitle {
                    visible: targets.matchingContacts.length > 0
                    text: qsTr("Contacts")
                }
                Repeater {
                    model: targets.matchingContacts
                    delegate: ListRow {
                        required property var modelData
                        objectName: "forwardMessage.contact." + modelData.kandroId
                        width: parent.width - 20
                        text: modelData.subtitle !== "" ? modelData.title + "  \u00B7  " + modelData.subtitle : modelData.title
                        onClicked: targets.pick(modelData.kandroId)
                    }
                }

                SectionTitle {
                    visible: targets.otherMatches.length > 0
                    text: qsTr("Also on Kandro")
                }
                Repeater {
                    model: targets.otherMatches
                    delegate: ListRow {
                        id: found
                        required property string modelData
                        objectName: "forwardMessage.found." + modelData
                        width: parent.width - 20
                        contentItem: PeerSearchRow {
                            username: found.modelData
                        }
                        onClicked: targets.pick(modelData)
                    }
                }

                SectionTitle {
                    visible: targets.chats.length > 0
                    text: qsTr("Existing Chats")
                }
                Repeater {
                    model: targets.chats
                    delegate: ListRow {
                        required property var modelData
                        objectName: "forwardMessage.chat." + modelData.peerId
                        width: parent.width - 20
                        text: modelData.title
                        onClicked: targets.choose(modelData.peerId)
                    }
                }
                // No chat to offer: said plainly, with the way that is left.
                Label {
                    objectName: "forwardMessage.noChats"
                    visible: targets.chats.length === 0
                    width: parent.width - 20
                    topPadding: 10
                    wrapMode: Text.WordWrap
                    color: AppPalette.secondaryText
                    text: targets.searchText === "" ? qsTr("No chats to forward to. Enter a Kandro ID above.") : qsTr("No chats match \u201C%1\u201D.").arg(targets.searchText)
                }
            }
        }
    }

    component SectionTitle: Label {
        topPadding: 10
        font.pixelSize: 11
        font.bold: true
        color: AppPalette.secondaryText
    }
}
