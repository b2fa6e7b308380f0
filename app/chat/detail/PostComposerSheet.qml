import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.ChatDetail
import Kandro.Composer
import Kandro.Editor
import Kandro.Polls
import Kandro.Ui

// The large sheet in which a channel post (or a message with media or a
// poll) is written: formatted text, the poll (its card reopens the poll
// editor), the attachments and, past 15,000 bytes, how many are left of
// 16,000. "Preview" pushes the preview, whose button publishes and closes
// the sheet. The draft is the `host`'s: closing the sheet any other way
// leaves text, files and poll there. The files are the chat screen's draft,
// the same the composer's strip shows.
LargeSheet {
    id: sheet

    required property PostComposerHost host

    readonly property alias editor: editor
    readonly property alias stack: stack
    readonly property alias strip: strip
    readonly property var pollEditor: pollEditorLoader.item
    readonly property int fileCount: host.files.length
    readonly property bool hasPoll: host.poll !== null && host.poll !== undefined
    readonly property var counter: PostRules.counter(host.text)
    readonly property bool canAddMedia: PostRules.canAddMedia(fileCount, host.isPost, hasPoll)
    readonly property bool canPreview: PostRules.canPreview(host.text, fileCount, hasPoll)
    readonly property bool previewing: stack.depth > 1

    // A draft picture is to be cropped.
    signal cropRequested(var file)
    signal dismissed

    function writePoll() {
        pollEditorLoader.active = true;
        pollEditorLoader.item.startPoll = host.poll === undefined ? null : host.poll;
        pollEditorLoader.item.open();
    }
    function showPreview() {
        if (!canPreview || previewing)
            return;
        const value = host.trimmedValue();
        stack.push(previewComponent, {
            text: value.text,
            entities: value.entities
        });
    }
    function publish() {
        host.publishDraftPost();
        close();
    }
    function requestCrop(file) {
        cropRequested(file);
    }

    objectName: "postComposer.sheet"
    padding: 0
    closePolicy: Popup.CloseOnEscape
    onClosed: dismissed()

    contentItem: PageStack {
        id: stack
        objectName: "postComposer.stack"
        clip: true
        initialItem: composerPage
    }

    Component {
        id: previewComponent
        PostPreviewView {
            files: sheet.host.files
            poll: sheet.hasPoll ? sheet.host.poll : null
            isPost: sheet.host.isPost
            publishAction: () => sheet.publish()
            onCropRequested: file => sheet.requestCrop(file)
            onBackRequested: stack.pop()
        }
    }

    Page {
        id: composerPage
        objectName: "postComposer.page"
        padding: 0

        header: ToolBar {
            background: Rectangle {
                color: AppPalette.gray6
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                Button {
                    objectName: "postComposer.close"
                    flat: true
                    text: qsTr("Close")
                    onClicked: sheet.close()
                }
                Label {
                    objectName: "postComposer.title"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    font.bold: true
                    text: sheet.host.isPost ? qsTr("New Post") : qsTr("New Message")
                }
                Button {
                    objectName: "postComposer.preview"
                    highlighted: true
                    enabled: sheet.canPreview
                    text: qsTr("Preview")
                    onClicked: sheet.showPreview()
                }
            }
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                spacing: 6

                RichTextEditor {
                    id: editor
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    placeholder: sheet.host.isPost ? qsTr("Write a post") : qsTr("Message")
                    focusOnAppear: true
                    maxLines: 18
                    identifier: "richEditor.text"
                    showsBar: true
                    submitOnReturn: false
                    attachAction: sheet.canAddMedia ? (() => sheet.host.attach()) : null
                    pollAction: PostRules.offersPoll(sheet.host.pollsAllowed, sheet.host.isPost, sheet.fileCount) ? (() => sheet.writePoll()) : null
                    // The bar's emoji popover offers GIFs and stickers while
                    // the draft takes more media.
                    gifAction: sheet.canAddMedia ? (path => sheet.host.addGif(path)) : null
                    stickerAction: sheet.canAddMedia ? (path => sheet.host.addSticker(path)) : null
                    Component.onCompleted: setValue(sheet.host.text, sheet.host.entities)
                    onValueEdited: (text, entities) => sheet.host.setValue(text, entities)
                }
            }

            // The poll as it will appear, read-only; a click edits it.
            Rectangle {
                objectName: "postComposer.pollBlock"
                visible: sheet.hasPoll
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 6
                Layout.bottomMargin: 6
                implicitHeight: pollColumn.implicitHeight + 20
                radius: 12
                color: AppPalette.gray6

                ColumnLayout {
                    id: pollColumn
                    x: 10
                    y: 10
                    width: parent.width - 20
                    spacing: 6
                    PollCardView {
                        id: pollCard
                        objectName: "postComposer.pollCard"
                        Layout.fillWidth: true
                        pollState: sheet.hasPoll ? PostRules.previewState(sheet.host.poll) : ({})
                        TapHandler {
                            onTapped: sheet.writePoll()
                        }
                    }
                    Button {
                        objectName: "postComposer.removePoll"
                        Layout.alignment: Qt.AlignRight
                        flat: true
                        palette.buttonText: AppPalette.red
                        font.pointSize: 10
                        text: qsTr("Remove Poll")
                        onClicked: sheet.host.poll = null
                    }
                }
            }

            // The attachments, under the poll. No spoiler here: a click on
            // a picture asks to crop it, the corner button removes it.
            PostDraftStrip {
                id: strip
                visible: sheet.fileCount > 0
                Layout.fillWidth: true
                files: sheet.host.stripFiles
                offersSpoiler: false
                onCropRequested: index => sheet.requestCrop(sheet.host.files[index])
                onRemoveRequested: index => sheet.host.removeFile(sheet.host.files[index])
            }

            Label {
                objectName: "postComposer.left"
                visible: sheet.counter.shown
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                horizontalAlignment: Text.AlignRight
                font.pointSize: 9
                // Digits of one width, so the number does not jitter.
                font.family: "monospace"
                color: sheet.counter.over ? AppPalette.red : AppPalette.secondaryText
                text: String(sheet.counter.left)
            }

            Item {
                Layout.fillHeight: true
            }
        }
    }

    // The poll editor, made when first asked for; each opening starts from
    // the poll attached at that moment.
    Loader {
        id: pollEditorLoader
        active: false
        sourceComponent: PollFormSheet {
            asksAnonymity: sheet.host.asksAnonymity
            doneAction: poll => sheet.host.poll = poll
        }
    }
}
