pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Encryption

// The pieces of a verification run as tiles, three to a row, in the order
// the SDK gave them: each a rounded square in the piece's colour with the
// piece's picture (near-black on yellow, white on every other colour) and
// its spoken name under it.
GridLayout {
    id: tiles

    // verifyPiece values.
    property var pieces: []
    // Three equal columns; the squares are as tall as their column is wide.
    readonly property real cellWidth: Math.max(10, (width - 2 * columnSpacing) / 3)

    objectName: "verify.tiles"
    columns: 3
    columnSpacing: 10
    rowSpacing: 12

    Repeater {
        model: tiles.pieces.length

        ColumnLayout {
            id: tile

            required property int index
            readonly property var piece: tiles.pieces[index]

            objectName: "verify.tile." + index
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.minimumWidth: 10
            Layout.preferredWidth: 10
            spacing: 4
            Accessible.role: Accessible.Graphic
            Accessible.name: piece.spokenName

            Rectangle {
                objectName: "verify.tile.square"
                Layout.fillWidth: true
                Layout.preferredHeight: tiles.cellWidth
                radius: 18
                color: tile.piece.color

                TintedPicture {
                    objectName: "verify.tile.picture"
                    anchors.fill: parent
                    anchors.margins: 12
                    source: ChessPieces.picture(tile.piece.k)
                    color: tile.piece.c === 2 ? Qt.rgba(28 / 255, 28 / 255, 30 / 255, 1) : "white"
                }
            }

            Label {
                objectName: "verify.tile.caption"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: tile.piece.spokenName
                color: AppPalette.secondaryText
                font.pointSize: 8
                // One line: a long name shrinks down to 0.7 of the size.
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                fontSizeMode: Text.HorizontalFit
                minimumPointSize: 8 * 0.7
            }
        }
    }
}
