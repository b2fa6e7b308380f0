pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// A sheet with a desktop-sized frame: 900 by 680 points where the window
// allows, at least 720 by 540, but never larger than the window: in a small
// window (or one scaled up) it takes the window and its content scrolls
// rather than running off the edge.
Dialog {
    readonly property real roomWidth: parent ? parent.width : implicitWidth
    readonly property real roomHeight: parent ? parent.height : implicitHeight

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    implicitWidth: 900
    implicitHeight: 680
    width: Math.min(roomWidth, Math.max(720, Math.min(implicitWidth, roomWidth)))
    height: Math.min(roomHeight, Math.max(540, Math.min(implicitHeight, roomHeight)))
}
