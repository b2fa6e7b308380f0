pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// The safety code of a chat: the board to compare by looking, then the 60
// digits in twelve groups of five to read aloud, or a spinner while there is
// no code. Done closes the sheet.
Item {
    id: content

    property string title
    // A safetyCode value, or undefined.
    property var code

    signal done

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 36

    ColumnLayout {
        id: column

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        width: Math.min(420, content.width) - 40
        spacing: 16

        Label {
            objectName: "safety.heading"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Safety Code")
            font.bold: true
            font.pointSize: 13
        }

        Label {
            objectName: "safety.explanation"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: qsTr("Compare this picture with the one %1 sees: if they are the same, nobody stands between you.").arg(content.title)
            color: AppPalette.secondaryText
            font.pointSize: 9
        }

        E2EESafetyBoard {
            visible: content.code !== undefined
            Layout.fillWidth: true
            Layout.preferredHeight: width
            squares: visible ? content.code.squares : []
        }

        Label {
            objectName: "safety.readAloud"
            visible: content.code !== undefined
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: qsTr("Or read the digits aloud to each other.")
            color: AppPalette.secondaryText
            font.pointSize: 9
        }

        GridLayout {
            objectName: "safety.digits"
            visible: content.code !== undefined
            Layout.fillWidth: true
            columns: 3
            rowSpacing: 8

            Repeater {
                model: content.code !== undefined ? content.code.digitGroups : []

                TextEdit {
                    required property int index
                    required property string modelData

                    objectName: "safety.group." + index
                    // A screen reader reads each group as it stands.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData
                    Layout.fillWidth: true
                    Layout.minimumWidth: 10
                    Layout.preferredWidth: 10
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    color: AppPalette.windowText
                    font.family: "monospace"
                    font.pointSize: 12
                }
            }
        }

        BusyIndicator {
            objectName: "safety.progress"
            visible: content.code === undefined
            running: visible
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Layout.bottomMargin: 24
        }

        Button {
            objectName: "safety.done"
            Layout.fillWidth: true
            text: qsTr("Done")
            onClicked: content.done()
        }
    }
}
