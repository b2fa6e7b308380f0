pragma ComponentBehavior: Bound
import QtQuick

// A blurred copy of `source`, drawn over it: the source is rendered into a
// texture a fraction of its size and stretched back with smooth filtering,
// four times, each shifted by half a texel either way, so that the stretched texels
// blend into each other instead of showing as tiles. Qt Quick draws this with
// its own texture material, so no shader has to be generated and compiled at
// run time (the graphical effects module bakes one per effect and brings a
// shader compiler and, on a machine without a GPU, a software GL stack
// along). The larger the radius, the smaller the texture.
Item {
    id: blur

    property Item sourceItem
    // About the blur radius in points; 0 draws the source as it is.
    property real radius: 16

    readonly property real factor: Math.max(1, radius / 2)
    readonly property size small: Qt.size(Math.max(1, Math.ceil(width / factor)), Math.max(1, Math.ceil(height / factor)))

    clip: true

    Repeater {
        model: [[-1, -1], [1, 1], [1, -1], [-1, 1]]
        ShaderEffectSource {
            required property var modelData
            required property int index
            x: modelData[0] * blur.factor / 2
            y: modelData[1] * blur.factor / 2
            width: blur.width
            height: blur.height
            // Layer n over the n before it at 1/n: the four average out.
            opacity: 1 / (index + 1)
            sourceItem: blur.sourceItem
            hideSource: blur.visible
            smooth: true
            textureSize: blur.small
        }
    }
}
