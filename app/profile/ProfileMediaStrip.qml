pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.Profile
import Kandro.Ui

// The row of gallery previews. A tap opens the gallery on the item; when
// editable, a right click offers "Delete" and a drag moves the item, the
// others sliding aside to show where it lands. The row keeps the store's
// order: a drop sends the new order, which comes back with the profile.
ListView {
    id: strip

    required property ProfileMediaEditorModel editor
    property bool editable: false
    property string dragged: ""
    property int draggedIndex: -1
    property real dragX: 0

    signal opened(string mediaId)

    objectName: "profileMedia.strip"
    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 2
    rightMargin: 2
    implicitHeight: 72
    interactive: dragged === ""
    boundsBehavior: Flickable.StopAtBounds
    model: editor

    delegate: Item {
        id: cell
        required property int index
        required property string mediaId
        required property var thumb
        readonly property bool isDragged: strip.dragged === mediaId
        readonly property real slide: strip.editor.shift(index, strip.draggedIndex, strip.dragX)

        objectName: "profileMedia.item"
        width: 72
        height: 72
        z: isDragged ? 1 : 0

        ProfileMediaThumb {
            id: face
            width: 72
            height: 72
            x: cell.isDragged ? strip.dragX : cell.slide
            scale: cell.isDragged ? 1.1 : 1.0
            picture: cell.thumb
            Behavior on x {
                enabled: !cell.isDragged
                NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
            }
        }

        TapHandler {
            acceptedButtons: Qt.LeftButton
            onTapped: strip.opened(cell.mediaId)
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            enabled: strip.editable
            onTapped: itemMenu.popup()
        }
        DragHandler {
            id: drag
            enabled: strip.editable
            target: null
            xAxis.enabled: true
            yAxis.enabled: false
            dragThreshold: 4
            onTranslationChanged: if (active) {
                strip.dragged = cell.mediaId;
                strip.draggedIndex = cell.index;
                strip.dragX = translation.x;
            }
            onActiveChanged: {
                if (!active) {
                    if (strip.dragged === cell.mediaId)
                        strip.editor.drop(cell.index, strip.dragX);
                    strip.dragged = "";
                    strip.draggedIndex = -1;
                    strip.dragX = 0;
                }
            }
        }
        Menu {
            id: itemMenu
            MenuItem {
                objectName: "profileMedia.item.delete"
                text: qsTr("Delete")
                // Destructive: drawn in red.
                palette.text: AppPalette.red
                onTriggered: strip.editor.deleteItem(cell.mediaId)
            }
        }
    }
}
