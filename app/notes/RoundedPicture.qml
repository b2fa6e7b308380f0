pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Notes

// Its children cut to a rounded rectangle of `radius` (the video notes'
// squares), over any background.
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
        sourceItem: picture
        hideSource: true
        visible: false
        live: true
        textureMirroring: ShaderEffectSource.NoMirroring
    }
    RoundedClip {
        objectName: "roundedPicture.clip"
        anchors.fill: parent
        source: source
        radius: rounded.radius
    }
}
