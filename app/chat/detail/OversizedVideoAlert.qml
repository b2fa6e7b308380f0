import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail

// The alert for a picked video too large or too long to go as a video: it
// says why and offers to send it as a plain file. It is shown exactly while
// the screen holds such a video; "Cancel", Escape and every other way of
// closing it drop the video and its temporary copy.
Dialog {
    id: alert

    // The screen's attachments (`ChatDetailState.composer.draft`), which hold the video.
    required property ChatScreenDraft draft
    readonly property bool shown: draft.oversizedVideoShown

    objectName: "chatDetail.oversizedVideo"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: 360
    closePolicy: Popup.CloseOnEscape
    title: qsTr("This video is large")

    onShownChanged: shown ? open() : close()
    Component.onCompleted: {
        if (shown)
            open();
    }
    onClosed: {
        if (alert.draft.oversizedVideoShown)
            alert.draft.dismissOversizedVideo();
    }

    contentItem: Label {
        objectName: "chatDetail.oversizedVideo.message"
        wrapMode: Text.Wrap
        text: alert.draft.oversizedVideoMessage
    }

    footer: DialogButtonBox {
        Button {
            objectName: "chatDetail.oversizedVideo.sendAsFile"
            text: qsTr("Send as File")
            highlighted: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: alert.draft.sendOversizedVideoAsFile()
        }
        Button {
            objectName: "chatDetail.oversizedVideo.cancel"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: alert.draft.dismissOversizedVideo()
        }
    }
}
