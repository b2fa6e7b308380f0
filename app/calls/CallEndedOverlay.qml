pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls

// The short notice that a call ended: a red hang-up symbol and why, on a
// dimmed screen. No buttons; it goes when the call model returns to idle.
Item {
    id: overlay

    property CallViewModel callVM: null
    readonly property string title: callVM && callVM.state === CallSurface.Ended
                                    ? texts.endedTitle(callVM.endReason) : qsTr("Call ended")

    CallTexts {
        id: texts
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
        opacity: 0.85
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 24
        Item {
            Layout.fillHeight: true
        }
        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "phone.down.fill"
            color: Qt.rgba(CallColors.red.r, CallColors.red.g, CallColors.red.b, 0.7)
            pointSize: 64
        }
        Label {
            objectName: "call.ended.title"
            Layout.alignment: Qt.AlignHCenter
            text: overlay.title
            color: "white"
            font.pointSize: 20
            font.weight: Font.DemiBold
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
