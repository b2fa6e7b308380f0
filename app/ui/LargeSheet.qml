pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A sheet with a desktop-sized frame: 900 by 680 points where the window
// allows, never smaller than 720 by 540.
Dialog {
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    implicitWidth: 900
    implicitHeight: 680
    width: Math.max(720, Math.min(implicitWidth, parent ? parent.width : implicitWidth))
    height: Math.max(540, Math.min(implicitHeight, parent ? parent.height : implicitHeight))
}
