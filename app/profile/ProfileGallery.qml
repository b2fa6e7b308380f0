import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Library
import Kandro.Profile

// One user's gallery a page at a time on black: the avatar page first when
// there is one, then the items. Chevrons, the arrow keys, horizontal
// trackpad swipes and the previews below page, wrapping round; when deleting
// is allowed the shown item can be deleted after a question.
Rectangle {
    id: gallery

    required property ProfileMediaEditorModel editor
    property var avatar: undefined
    property string backing
    property string current
    property bool canDelete: false
    property var removed: []
    // Set with `avatar` when there is an avatar page.
    property bool hasAvatar: false
    readonly property var pageIds: editor.count >= 0 ? editor.pages(hasAvatar, removed) : []
    property real swipeWidth: 0
    property real swipeHeight: 0

    signal closed

    function step(by) {
        current = editor.stepped(pageIds, current, by);
    }

    function confirmDelete() {
        const d = editor.deletion(pageIds, current);
        if (!canDelete || !d.deletes)
            return;
        const gone = current;
        editor.deleteItem(gone);
        removed = removed.concat([gone]);
        if (d.closes)
            closed();
        else
            current = d.next;
    }

    objectName: "profileMedia.viewer"
    color: "black"
    focus: true
    Keys.onLeftPressed: step(-1)
    Keys.onRightPressed: step(1)

    // Trackpad swipes: the distance of one gesture, ended by a short pause.
    WheelHandler {
        acceptedDevices: PointerDevice.TouchPad
        onWheel: event => {
            if (gallery.pageIds.length < 2 || (event.pixelDelta.x === 0 && event.pixelDelta.y === 0))
                return;
            const s = event.inverted ? 1 : -1;
            gallery.swipeWidth += event.pixelDelta.x * s;
            gallery.swipeHeight += event.pixelDelta.y * s;
            swipeEnd.restart();
        }
    }
    Timer {
        id: swipeEnd
        interval: 150
        onTriggered: {
            const by = gallery.editor.swipeStep(gallery.swipeWidth, gallery.swipeHeight);
            if (by !== 0)
                gallery.step(by);
            gallery.swipeWidth = 0;
            gallery.swipeHeight = 0;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: page
            objectName: "profileMedia.viewer.page"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            readonly property var bytes: gallery.current === "avatar" ? gallery.avatar
                : (gallery.editor.filesLoaded >= 0 ? gallery.editor.fullFile(gallery.current) : undefined)
            readonly property size fitted: gallery.editor.fittedSize(gallery.current, width, height, false)

            AnimatedImageView {
                id: pagePicture
                objectName: "profileMedia.viewer.picture"
                services: LibraryServices
                anchors.centerIn: parent
                width: page.fitted.width
                height: page.fitted.height
                fit: true
                imageData: page.bytes || new ArrayBuffer(0)
            }
            BusyIndicator {
                objectName: "profileMedia.viewer.spinner"
                anchors.centerIn: parent
                visible: pagePicture.mode === "empty" && gallery.current !== "avatar"
                running: visible
                // The style draws its spinner in the text colour.
                palette.text: "white"
            }
            RowLayout {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.margins: 12
                spacing: 24
                opacity: gallery.pageIds.length >= 2 ? 1 : 0
                ToolButton {
                    objectName: "profileMedia.viewer.previous"
                    Accessible.name: qsTr("Previous")
                    contentItem: SymbolImage { name: "chevron.left"; color: "white"; pointSize: 18 }
                    onClicked: gallery.step(-1)
                }
                ToolButton {
                    objectName: "profileMedia.viewer.next"
                    Accessible.name: qsTr("Next")
                    contentItem: SymbolImage { name: "chevron.right"; color: "white"; pointSize: 18 }
                    onClicked: gallery.step(1)
                }
            }
        }

        ListView {
            objectName: "profileMedia.viewer.strip"
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            visible: gallery.pageIds.length >= 2
            orientation: ListView.Horizontal
            spacing: 6
            topMargin: 10
            bottomMargin: 10
            model: gallery.pageIds
            currentIndex: gallery.pageIds.indexOf(gallery.current)
            highlightRangeMode: ListView.ApplyRange
            preferredHighlightBegin: width / 2 - 26
            preferredHighlightEnd: width / 2 + 26
            delegate: ProfileMediaThumb {
                required property string modelData
                objectName: "profileMedia.viewer.thumb"
                width: 52
                height: 52
                corner: 8
                opacity: modelData === gallery.current ? 1 : 0.55
                picture: modelData === "avatar" ? gallery.avatar : gallery.editor.thumb(modelData)
                border.width: modelData === gallery.current ? 2 : 0
                border.color: "white"
                TapHandler {
                    onTapped: gallery.current = parent.modelData
                }
            }
        }
    }

    RoundButton {
        objectName: "profileMedia.viewer.delete"
        Accessible.name: qsTr("Delete")
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 16
        visible: gallery.canDelete && gallery.current !== "avatar" && !gallery.editor.changing
        contentItem: SymbolImage { name: "trash"; color: "white" }
        background: Rectangle { radius: 18; color: Qt.rgba(1, 1, 1, 0.18) }
        onClicked: askDelete.open()
    }
    RoundButton {
        objectName: "profileMedia.viewer.close"
        Accessible.name: qsTr("Close")
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        contentItem: SymbolImage { name: "xmark"; color: "white" }
        background: Rectangle { radius: 18; color: Qt.rgba(1, 1, 1, 0.18) }
        onClicked: gallery.closed()
    }

    Dialog {
        id: askDelete
        objectName: "profileMedia.viewer.askDelete"
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete this photo?")
        footer: DialogButtonBox {
            Button {
                objectName: "profileMedia.viewer.confirmDelete"
                text: qsTr("Delete")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    askDelete.close();
                    gallery.confirmDelete();
                }
            }
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: askDelete.close()
            }
        }
    }
}
