pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Notes

// Its children cut to a rounded rectangle of `radius` (the video notes'
// squares), over any background. Under Qt Quick's software renderer the clip
// cannot draw: the children are shown as they are, and round their own
// corners (rectangles and pictures take the same radius).
Item {
    id: rounded

    default property alias content: picture.data
    property real radius: 0

    Item {
        id: picture
        anchors.fill: parent
    }
    ShaderEffectSource {
        id: source
        anchors.fill: parent
        sourceItem: clip.cuts ? picture : null
        hideSource: true
        visible: false
        live: clip.cuts
        textureMirroring: ShaderEffectSource.NoMirroring
    }
    RoundedClip {
        id: clip
        objectName: "roundedPicture.clip"
        anchors.fill: parent
        source: source
        radius: rounded.radius
    }
}
