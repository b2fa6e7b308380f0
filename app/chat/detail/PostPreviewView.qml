import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.MediaView
import Kandro.Polls
import Kandro.Text
import Kandro.Ui

// A post or message as it will look before it goes out: its pictures (one at
// its own proportions, several as a grid of squares), its formatted text and
// its poll, read-only, in one card. A tap on a picture asks for its crop
// through `cropRequested`; the confirmation button runs `publishAction` and
// nothing else: the presenter decides what happens next.
Page {
    id: preview

    // The text and its entities, shown as given (the composer trims).
    property string text: ""
    property var entities: []
    // The composer's draft files (maps with id, url, isVideo, ...).
    property var files: []
    // The poll map, or null.
    property var poll: null
    property bool isPost: true
    property var publishAction: null
    // The draft file a tap asked to crop, until the crop flow takes it.
    property var cropRequest: null

    signal cropRequested(var file)
    // The back button: the presenter returns to the composer.
    signal backRequested

    function requestCrop(file) {
        cropRequest = file;
        cropRequested(file);
    }

    objectName: "postPreview"
    title: qsTr("Preview")
    padding: 0
    background: null

    // One picture of the draft: a lone one keeps its proportions between 3:4
    // and 3:1, grid cells are squares. The picture is decoded off the GUI
    // thread at most 1080 pixels on its longer side; one that cannot be read
    // leaves the placeholder with its badge.
    component PreviewPicture: Item {
        id: tile
        required property var file
        property bool fills: false
        property real side: 100
        readonly property bool isVideo: file.isVideo === true
        readonly property bool loaded: picture.status === Image.Ready
        readonly property real ratio: loaded && picture.implicitHeight > 0 ? Math.min(3.0, Math.max(0.75, picture.implicitWidth / picture.implicitHeight)) : 1

        signal tapped

        objectName: "postPreview.picture"
        implicitWidth: side
        implicitHeight: fills ? side : (loaded ? side / ratio : side * 0.75)

        Rectangle {
            id: clipFrame
            anchors.fill: parent
            radius: 8
            clip: true
            color: AppPalette.gray5
            Image {
                id: picture
                objectName: "postPreview.image"
                anchors.fill: parent
                asynchronous: true
                cache: false
                autoTransform: true
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 1080
                sourceSize.height: 1080
                source: {
                    const url = tile.file.url || "";
                    if (url === "")
                        return "";
                    return tile.isVideo ? MediaRules.source("poster", url) : "file://" + url;
                }
            }
        }
        Label {
            objectName: "postPreview.play"
            anchors.centerIn: parent
            visible: tile.isVideo
            text: "\u25B6"
            color: "white"
            font.pointSize: 26
            style: Text.Outline
            styleColor: "#80000000"
        }
        Rectangle {
            objectName: "postPreview.cropBadge"
            visible: !tile.isVideo
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            width: 30
            height: 30
            radius: 15
            color: "#80000000"
            Label {
                anchors.centerIn: parent
                text: "\u2702"
                color: "white"
            }
        }
        TapHandler {
            onTapped: tile.tapped()
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        Rectangle {
            id: card
            objectName: "postPreview.post"
            x: 16
            y: 16
            width: scroller.availableWidth - 32
            height: content.implicitHeight + 20
            radius: 12
            color: AppPalette.gray6

            readonly property real inner: width - 20

            ColumnLayout {
                id: content
                x: 10
                y: 10
                width: card.inner
                spacing: 6

                // One picture alone.
                Loader {
                    objectName: "postPreview.lone"
                    active: preview.files.length === 1
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: PreviewPicture {
                        file: preview.files[0]
                        side: card.inner
                        onTapped: preview.requestCrop(preview.files[0])
                    }
                }

                // Two or more: two columns of squares, 4 points apart.
                GridLayout {
                    objectName: "postPreview.grid"
                    visible: preview.files.length > 1
                    Layout.fillWidth: true
                    columns: 2
                    columnSpacing: 4
                    rowSpacing: 4
                    Repeater {
                        model: preview.files.length > 1 ? preview.files : []
                        delegate: PreviewPicture {
                            required property var modelData
                            file: modelData
                            fills: true
                            side: Math.max(10, (card.inner - 4) / 2)
                            Layout.preferredWidth: side
                            Layout.preferredHeight: side
                            onTapped: preview.requestCrop(modelData)
                        }
                    }
                }

                FormattedMessageText {
                    objectName: "postPreview.text"
                    visible: preview.text !== ""
                    Layout.fillWidth: true
                    maximumWidth: card.inner
                    text: preview.text
                    entities: preview.entities
                }

                Loader {
                    objectName: "postPreview.poll"
                    active: preview.poll !== null && preview.poll !== undefined
                    visible: active
                    Layout.fillWidth: true
                    sourceComponent: PollCardView {
                        width: card.inner
                        pollState: PostRules.previewState(preview.poll)
                    }
                }
            }
        }
        // Room below the card inside the scroll area.
        Item {
            y: card.y + card.height
            width: 1
            height: 16
        }
    }

    header: ToolBar {
        background: Rectangle {
            color: AppPalette.gray6
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            Button {
                objectName: "postPreview.back"
                flat: true
                text: "\u2039 " + qsTr("Back")
                onClicked: preview.backRequested()
            }
            Label {
                objectName: "postPreview.title"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: preview.title
            }
            Button {
                objectName: "postPreview.publish"
                highlighted: true
                text: preview.isPost ? qsTr("Publish") : qsTr("Send")
                onClicked: {
                    if (preview.publishAction)
                        preview.publishAction();
                }
            }
        }
    }
}
