pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Account
import Kandro.Calls

// The phone badge of the outgoing and connecting screens: a blue disc of 140
// points around a second one of 100 (or, `ringed`, a blue ring), with the
// phone in the middle.
Item {
    id: badge

    property bool ringed: false

    implicitWidth: 140 + 32
    implicitHeight: 140 + 32

    Rectangle {
        anchors.centerIn: parent
        width: 140
        height: 140
        radius: 70
        color: CallColors.blue
        opacity: 0.2
    }
    Rectangle {
        anchors.centerIn: parent
        width: 100
        height: 100
        radius: 50
        color: badge.ringed ? "transparent" : CallColors.blue
        opacity: badge.ringed ? 1 : 0.3
        border.width: badge.ringed ? 3 : 0
        border.color: Qt.rgba(CallColors.blue.r, CallColors.blue.g, CallColors.blue.b, 0.5)
    }
    SymbolImage {
        anchors.centerIn: parent
        name: "phone.fill"
        color: CallColors.blue
        pointSize: 36
    }
}
