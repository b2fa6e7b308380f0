pragma ComponentBehavior: Bound
import QtQuick

// A draft's picture, decoded off the GUI thread within `decodeSize` pixels
// on its longer side. Under a spoiler a tiny decode of the same picture is
// drawn enlarged instead, which blurs it.
Item {
    id: thumbnail

    property string source
    property bool spoiler: false
    property int decodeSize: 160
    // Fill the item (cropping the overflow) rather than fit inside it.
    property bool fill: false
    readonly property bool ready: sharp.status === Image.Ready || blurred.status === Image.Ready

    Image {
        id: sharp
        objectName: "draftThumbnail.sharp"
        anchors.fill: parent
        visible: !thumbnail.spoiler
        source: thumbnail.spoiler ? "" : thumbnail.source
        asynchronous: true
        sourceSize.width: thumbnail.decodeSize
        sourceSize.height: thumbnail.decodeSize
        fillMode: thumbnail.fill ? Image.PreserveAspectCrop : Image.PreserveAspectFit
    }
    Image {
        id: blurred
        objectName: "draftThumbnail.blurred"
        anchors.fill: parent
        visible: thumbnail.spoiler
        source: thumbnail.spoiler ? thumbnail.source : ""
        asynchronous: true
        smooth: true
        sourceSize.width: 10
        sourceSize.height: 10
        fillMode: thumbnail.fill ? Image.PreserveAspectCrop : Image.PreserveAspectFit
    }
}
