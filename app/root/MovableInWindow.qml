pragma ComponentBehavior: Bound
import QtQuick
import Kandro.Root
import Kandro.Ui

// Lets the user drag a floating view around inside the window; a drag ends
// clamped to half the window less 80 points from its middle.
Item {
    id: movable

    property point settled: Qt.point(0, 0)
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    transform: Translate {
        x: movable.settled.x + (drag.active ? drag.translation.x : 0)
        y: movable.settled.y + (drag.active ? drag.translation.y : 0)
    }

    Item {
        id: holder
        anchors.fill: parent
    }
    DragHandler {
        id: drag
        target: null
        dragThreshold: 6
        onActiveChanged: {
            if (!active) {
                const w = movable.Window.window;
                movable.settled = AppPalette.settleDrag(movable.settled, translation,
                    w ? Qt.size(w.width, w.height) : Qt.size(0, 0));
            }
        }
    }
}
