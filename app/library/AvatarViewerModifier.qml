import QtQuick
import QtQuick.Controls

// Put over an avatar (it fills its parent): a click inside the avatar's
// circle opens the avatar large, or the profile's gallery when the owner
// offers one; a click in the corners, or on an avatar without a picture and
// without gallery items, does nothing.
MouseArea {
    id: area

    property var imageData: undefined
    // "#RRGGBB", or empty.
    property string backing
    // The ids of the profile's gallery items in display order; the gallery
    // counts as offered when there is at least one.
    property var galleryItems: []
    // Makes the profile's gallery page view. It gets `avatar`, `backing`,
    // `hasAvatar` and `current` (the page shown first: "avatar" when there
    // is a picture, else the first item) and closes the sheet by its
    // `closed` signal.
    property Component gallery: null
    readonly property alias viewer: viewer
    readonly property alias gallerySheet: gallerySheet
    readonly property bool galleryOffered: gallery !== null && galleryItems !== undefined
                                           && galleryItems !== null && galleryItems.length > 0

    anchors.fill: parent
    cursorShape: viewer.hasData || galleryOffered ? Qt.PointingHandCursor : Qt.ArrowCursor

    function insideCircle(x, y) {
        const r = Math.min(width, height) / 2;
        const dx = x - width / 2, dy = y - height / 2;
        return dx * dx + dy * dy <= r * r;
    }

    function open() {
        if (galleryOffered)
            gallerySheet.open();
        else
            viewer.show();
    }

    onClicked: mouse => {
        if (insideCircle(mouse.x, mouse.y))
            area.open();
    }

    AvatarViewer {
        id: viewer
        imageData: area.imageData
        backing: area.backing
    }

    Popup {
        id: gallerySheet
        objectName: "avatar.gallery"
        modal: true
        anchors.centerIn: Overlay.overlay
        width: 600
        height: 640
        padding: 0
        background: Rectangle { color: "black" }

        contentItem: Loader {
            active: gallerySheet.visible
            sourceComponent: area.gallery
            onLoaded: {
                item.avatar = area.imageData;
                item.backing = area.backing;
                item.hasAvatar = viewer.hasData;
                item.current = viewer.hasData ? "avatar" : String(area.galleryItems[0]);
                item.closed.connect(gallerySheet.close);
            }
        }
    }
}
