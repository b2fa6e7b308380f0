pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// What the verification sheet shows for the peer's run: the pieces to
// compare with the two answers, the pieces and a spinner while the other
// user answers, or a spinner with Cancel while the run waits (also for a
// missing run or a step the sheet does not show).
Item {
    id: sheet

    property string peer
    property string title
    // The verification store (E2EEVerifyStore, or one of the tests).
    property QtObject store: E2EEVerifyStore

    property string step: ""
    property var pieces: []

    objectName: "verify.sheet"
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 36

    function refresh() {
        step = store ? store.stepOf(peer) : "";
        pieces = store ? store.piecesOf(peer) : [];
    }

    onPeerChanged: refresh()
    onStoreChanged: refresh()
    Component.onCompleted: refresh()

    Connections {
        target: sheet.store
        function onRunsChanged() {
            sheet.refresh();
        }
    }

    ColumnLayout {
        id: column

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        width: Math.min(420, sheet.width) - 40
        spacing: 14

        Label {
            objectName: "verify.heading"
            Layout.alignment: Qt.AlignHCenter
            text: sheet.step === "pieces" ? qsTr("Compare the Pieces") : qsTr("Verifying Encryption")
            font.bold: true
            font.pointSize: 13
        }

        Label {
            objectName: "verify.explanation"
            visible: sheet.step === "pieces"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: qsTr("Ask %1 by voice or in person: they must see the same pieces of the same colours, in the same order.").arg(sheet.title)
            color: AppPalette.secondaryText
            font.pointSize: 9
        }

        E2EEVerifyTiles {
            visible: sheet.step === "pieces" || sheet.step === "confirmed"
            Layout.fillWidth: true
            pieces: visible ? sheet.pieces : []
        }

        BusyIndicator {
            objectName: "verify.progress"
            visible: sheet.step !== "pieces"
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: sheet.step === "confirmed" ? 0 : 8
            Layout.bottomMargin: sheet.step === "confirmed" ? 0 : 8
            Layout.preferredWidth: sheet.step === "confirmed" ? 32 : 48
            Layout.preferredHeight: Layout.preferredWidth
        }

        Label {
            objectName: "verify.waiting"
            visible: sheet.step !== "pieces"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: qsTr("Waiting for %1 to open this chat and answer. The request lasts two minutes.").arg(sheet.title)
            color: AppPalette.secondaryText
            font.pointSize: 9
        }

        Button {
            objectName: "verify.match"
            visible: sheet.step === "pieces"
            Layout.fillWidth: true
            highlighted: true
            font.weight: Font.DemiBold
            text: qsTr("They Match")
            onClicked: sheet.store.confirm(sheet.peer, true)
        }

        Button {
            objectName: "verify.mismatch"
            visible: sheet.step === "pieces"
            Layout.fillWidth: true
            font.weight: Font.DemiBold
            palette.buttonText: AppPalette.red
            text: qsTr("They Don't Match")
            onClicked: sheet.store.confirm(sheet.peer, false)
        }

        Button {
            objectName: "verify.cancel"
            visible: sheet.step !== "pieces" && sheet.step !== "confirmed"
            Layout.fillWidth: true
            text: qsTr("Cancel")
            onClicked: sheet.store.cancel(sheet.peer)
        }
    }
}
