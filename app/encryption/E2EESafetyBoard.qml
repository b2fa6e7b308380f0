pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Encryption

// A chat's safety code as a chess position, as wide as it is given and
// square. One element for accessibility.
SafetyBoardPicture {
    objectName: "safety.board"
    implicitWidth: 320
    implicitHeight: width
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("The safety code as a chess position")
}
