pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The small sheet the attach button opens: what to attach. Pictures and
// videos as media of the message, pictures and videos as plain files, or
// any files. Each option (and Cancel) closes the sheet first; the host opens
// the matching picker.
Dialog {
    id: chooser

    property bool shown: false

    // `asMedia`: chosen pictures become draft media rather than files.
    signal mediaChosen(bool asMedia)
    signal filesChosen
    signal cancelled

    objectName: "chatDetail.attach.chooser"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    padding: 16
    width: 320
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onShownChanged: shown ? open() : close()
    Component.onCompleted: {
        if (shown)
            open();
    }
    onClosed: {
        if (shown)
            cancelled();
    }

    component Option: SymbolButton {
        Layout.fillWidth: true
        flat: true
        padding: 10
        background: Rectangle {
            radius: 12
            color: Qt.rgba(0, 0.48, 1, 0.1)
        }
    }

    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Choose attachment")
            font.bold: true
        }
        Option {
            objectName: "chatDetail.attach.media"
            symbol: "photo"
            text: qsTr("Photo or Video")
            onClicked: chooser.mediaChosen(true)
        }
        Option {
            objectName: "chatDetail.attach.photoLibrary"
            symbol: "photo.badge.arrow.down"
            text: qsTr("Photo or Video as File")
            onClicked: chooser.mediaChosen(false)
        }
        Option {
            objectName: "chatDetail.attach.files"
            symbol: "doc"
            text: qsTr("Files")
            onClicked: chooser.filesChosen()
        }
        Button {
            objectName: "chatDetail.attach.cancel"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: qsTr("Cancel")
            onClicked: chooser.cancelled()
        }
    }
}
