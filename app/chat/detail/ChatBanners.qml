pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail
import Kandro.Ui

// The notices above the message list of a direct chat: a sender who is not
// among the contacts (add them, or put the notice away for this screen), and
// the peer's changed encryption keys. With neither shown they take no space.
ColumnLayout {
    id: banners

    // The screen's notices (`ChatDetailState.notices`).
    required property ChatScreenNotices notices

    objectName: "chatDetail.banners"
    spacing: 0
    visible: notices.unknownSenderBannerShown || notices.keysChangedShown

    component Notice: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 4
        radius: 12
        color: Qt.rgba(AppPalette.gray6.r, AppPalette.gray6.g, AppPalette.gray6.b, 0.8)
    }

    Notice {
        id: unknownSender
        objectName: "chatDetail.unknownSender"
        visible: banners.notices.unknownSenderBannerShown
        implicitHeight: senderRow.implicitHeight + 24

        RowLayout {
            id: senderRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Label {
                text: "\u{1F464}+"
                color: "orange"
                font.pointSize: 16
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Label {
                    objectName: "chatDetail.unknownSender.text"
                    Layout.fillWidth: true
                    text: banners.notices.unknownSenderText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    spacing: 12
                    Button {
                        objectName: "chatDetail.unknownSender.add"
                        flat: true
                        text: qsTr("Add Contact")
                        palette.buttonText: AppPalette.blue
                        font.pointSize: 9
                        onClicked: banners.notices.showCreateContactSheet = true
                    }
                    Button {
                        objectName: "chatDetail.unknownSender.later"
                        flat: true
                        text: qsTr("Later")
                        palette.buttonText: AppPalette.secondaryText
                        font.pointSize: 9
                        onClicked: banners.notices.dismissUnknownSender()
                    }
                }
            }
        }
    }

    Notice {
        id: keysChanged
        objectName: "chatDetail.keysChanged"
        visible: banners.notices.keysChangedShown
        implicitHeight: keysRow.implicitHeight + 16

        RowLayout {
            id: keysRow
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 10
            Label {
                text: "\u26A0"
                color: AppPalette.blue
            }
            Label {
                Layout.fillWidth: true
                text: banners.notices.keysChangedText
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                font.pointSize: 9
                wrapMode: Text.Wrap
            }
            Button {
                objectName: "chatDetail.keysChanged.ok"
                flat: true
                text: qsTr("OK")
                font.pointSize: 9
                font.weight: Font.DemiBold
                onClicked: banners.notices.acknowledgeKeysChanged()
            }
        }
    }
}
