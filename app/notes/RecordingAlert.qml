import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Notes

// The recorder's errors for the user: a refusal (no microphone, no camera, a
// call in progress) or a recording that could not be made shows as the
// alert "Recording" with the recorder's text. Closing it in any way clears
// the text, so that the next error shows again.
Dialog {
    id: alert

    property MessageRecorder recorder: null

    objectName: "chatDetail.recordingAlert"
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    title: qsTr("Recording")
    width: Math.min(360, parent ? parent.width - 32 : 360)
    padding: 12

    contentItem: Label {
        objectName: "recordingAlert.text"
        text: alert.recorder ? alert.recorder.error : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "recordingAlert.ok"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: qsTr("OK")
            onClicked: alert.close()
        }
    }

    Connections {
        target: alert.recorder
        function onErrorChanged() {
            if (alert.recorder.error !== "")
                alert.open();
        }
    }

    onClosed: {
        if (recorder)
            recorder.error = "";
    }
}
