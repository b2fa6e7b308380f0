import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Ui
import Kandro.Speech

// The settings page "Voice to Text": the user's recognition languages in
// order with their readiness (and a download where one is needed), adding
// and removing languages, and the check that recognizes a phrase said into
// the microphone.
Page {
    id: page

    property QtObject center: TranscriptionCenter
    property VoiceToTextSettingsModel model: VoiceToTextSettingsModel {}
    readonly property var languages: center.languages.list

    objectName: "settings.voiceToTextPage"
    title: qsTr("Voice to Text")
    background: Rectangle { color: AppPalette.panelBackground }

    // The row being dragged (-1: none), how far it has moved, its height,
    // and the place it would take among the other rows if dropped now.
    property int dragFrom: -1
    property real dragOffset: 0
    property real dragHeight: 0
    property int dragSlot: -1
    // The language whose handle takes the focus once the rows are rebuilt
    // after a move from the keyboard.
    property string focusAfterMove: ""

    Component.onCompleted: center.languages.prepareWithReadiness()

    function beginDrag(index, height) {
        dragHeight = height;
        dragOffset = 0;
        dragSlot = index;
        dragFrom = index;
    }

    // The dragged row follows the pointer but stays over the list; the slot
    // is the number of other rows whose middle lies above the pointer's
    // place on the row (unclamped, since the clamped row's middle stops at
    // the middle of an end row of its height).
    function dragTo(offset) {
        if (dragFrom < 0)
            return;
        const first = languageRows.itemAt(0);
        const last = languageRows.itemAt(languageRows.count - 1);
        const dragged = languageRows.itemAt(dragFrom);
        const middle = dragged.y + dragged.height / 2;
        dragOffset = Math.max(first.y - dragged.y, Math.min(offset, last.y + last.height - dragged.y - dragged.height));
        let slot = 0;
        for (let i = 0; i < languageRows.count; ++i) {
            const other = languageRows.itemAt(i);
            if (i !== dragFrom && other.y + other.height / 2 < middle + offset)
                ++slot;
        }
        dragSlot = slot;
    }

    // Dropping in the row's own place leaves the list as it is.
    function endDrag(drop) {
        const from = dragFrom;
        const slot = dragSlot;
        dragFrom = -1;
        dragOffset = 0;
        dragSlot = -1;
        if (drop && from >= 0 && slot !== from)
            center.languages.setList(page.model.moved(languages, from, slot < from ? slot : slot + 1));
    }

    function moveByKey(index, step) {
        const target = step < 0 ? index - 1 : index + 2;
        if (target < 0 || target > languages.length)
            return;
        focusAfterMove = languages[index];
        center.languages.setList(page.model.moved(languages, index, target));
    }

    component Section: ColumnLayout {
        id: section
        property string header
        property string footer
        default property alias rows: card.data
        spacing: 4
        Label {
            Layout.leftMargin: 12
            text: section.header.toUpperCase()
            color: AppPalette.secondaryText
            font.pointSize: 8
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: card.implicitHeight
            radius: 10
            color: AppPalette.dark ? AppPalette.gray5 : "white"
            ColumnLayout {
                id: card
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 0
            }
        }
        Label {
            visible: section.footer !== ""
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.bottomMargin: 10
            text: section.footer
            wrapMode: Text.Wrap
            color: AppPalette.secondaryText
            font.pointSize: 8
        }
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width - 32
            x: 16
            y: 16
            spacing: 6

            Section {
                objectName: "voiceToText.languages"
                Layout.fillWidth: true
                header: qsTr("My Languages")
                footer: qsTr("Voice and video messages are turned into text in these languages, the first one first.")

                Repeater {
                    id: languageRows
                    model: page.languages
                    delegate: Rectangle {
                        id: row
                        required property string modelData
                        required property int index
                        readonly property var download: page.center.languages.downloads[modelData]
                        readonly property string readiness: page.center.languages.readiness[modelData] || ""
                        readonly property bool dragged: page.dragFrom === index
                        // Rows between the dragged row's place and the slot
                        // it would drop into make room for it.
                        readonly property real shift: {
                            if (page.dragFrom < 0 || dragged)
                                return 0;
                            if (index > page.dragFrom && index <= page.dragSlot)
                                return -page.dragHeight;
                            if (index < page.dragFrom && index >= page.dragSlot)
                                return page.dragHeight;
                            return 0;
                        }
                        objectName: "voiceToText.language." + modelData
                        Layout.fillWidth: true
                        implicitHeight: rowContent.implicitHeight + 16
                        z: dragged ? 2 : 0
                        radius: 10
                        color: dragged ? (AppPalette.dark ? AppPalette.gray4 : "white") : "transparent"
                        border.color: dragged ? AppPalette.gray3 : "transparent"
                        transform: Translate {
                            y: row.dragged ? page.dragOffset : row.shift
                            Behavior on y {
                                enabled: !row.dragged
                                NumberAnimation { duration: 120 }
                            }
                        }

                        Component.onCompleted: {
                            if (page.focusAfterMove === modelData) {
                                page.focusAfterMove = "";
                                handle.forceActiveFocus();
                            }
                        }
                        Component.onDestruction: {
                            if (dragged)
                                page.endDrag(false);
                        }

                        RowLayout {
                            id: rowContent
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 8
                            spacing: 8

                            // Drag it to move the row; with the keyboard,
                            // the arrows move it while it has the focus.
                            Rectangle {
                                id: handle
                                objectName: "voiceToText.handle"
                                implicitWidth: 28
                                implicitHeight: 28
                                radius: 6
                                color: "transparent"
                                border.width: handle.activeFocus ? 2 : 0
                                border.color: AppPalette.blue
                                activeFocusOnTab: true
                                Accessible.role: Accessible.Button
                                Accessible.name: SpeechNames.languageName(row.modelData)
                                Keys.onUpPressed: page.moveByKey(row.index, -1)
                                Keys.onDownPressed: page.moveByKey(row.index, 1)

                                Label {
                                    anchors.centerIn: parent
                                    text: "\u2261"
                                    font.pointSize: 14
                                    color: AppPalette.secondaryText
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    preventStealing: true
                                    cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                                    property real startY: 0
                                    onPressed: mouse => {
                                        startY = mapToItem(page, mouse.x, mouse.y).y;
                                        page.beginDrag(row.index, row.height);
                                    }
                                    onPositionChanged: mouse => page.dragTo(mapToItem(page, mouse.x, mouse.y).y - startY)
                                    onReleased: page.endDrag(true)
                                    onCanceled: page.endDrag(false)
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: SpeechNames.languageName(row.modelData)
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "voiceToText.percent"
                                visible: row.download !== undefined
                                text: row.download === undefined ? "" : row.download + "%"
                                font.pointSize: 9
                                color: AppPalette.secondaryText
                            }
                            Label {
                                objectName: "voiceToText.ready"
                                visible: row.download === undefined && (row.readiness === "ready" || row.readiness === "throughApple")
                                text: row.readiness === "ready" ? qsTr("Ready") : qsTr("Through Apple")
                                font.pointSize: 9
                                color: AppPalette.secondaryText
                            }
                            Button {
                                objectName: "voiceToText.download"
                                visible: row.download === undefined && row.readiness === "needsDownload"
                                text: qsTr("Download")
                                flat: true
                                onClicked: page.center.languages.download(row.modelData)
                            }
                            ToolButton {
                                objectName: "voiceToText.remove"
                                text: "\u2715"
                                onClicked: page.center.languages.setList(page.model.withoutIndex(page.languages, row.index))
                            }
                        }
                    }
                }
                Button {
                    objectName: "voiceToText.add"
                    Layout.margins: 4
                    flat: true
                    text: qsTr("Add Language")
                    onClicked: {
                        const limit = page.center.languages.limit;
                        if (limit >= 0 && page.languages.length >= limit)
                            overLimit.open();
                        else
                            adding.open();
                    }
                }
            }

            Section {
                objectName: "voiceToText.checkSection"
                Layout.fillWidth: true
                header: qsTr("Check")
                footer: page.languages.length === 0 ? qsTr("This device recognizes none of your languages, so messages have no button to turn them into text.") : ""

                Button {
                    objectName: "voiceToText.check"
                    Layout.margins: 4
                    flat: true
                    visible: page.model.check !== "recording" && page.model.check !== "working"
                    enabled: page.languages.length > 0
                    text: qsTr("Say a Phrase")
                    onClicked: page.model.startCheck()
                }
                Button {
                    objectName: "voiceToText.stop"
                    Layout.margins: 4
                    flat: true
                    visible: page.model.check === "recording"
                    text: qsTr("Stop")
                    palette.buttonText: "#d70015"
                    onClicked: page.model.stopCheck()
                }
                RowLayout {
                    objectName: "voiceToText.working"
                    Layout.margins: 8
                    visible: page.model.check === "working"
                    spacing: 8
                    BusyIndicator {
                        implicitWidth: 18
                        implicitHeight: 18
                        running: parent.visible
                    }
                    Label {
                        text: qsTr("Recognizing\u2026")
                        color: AppPalette.secondaryText
                    }
                }
                ColumnLayout {
                    objectName: "voiceToText.result"
                    Layout.margins: 8
                    Layout.fillWidth: true
                    visible: page.model.check === "done"
                    spacing: 4
                    TextEdit {
                        Layout.fillWidth: true
                        text: page.model.resultText
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        readOnly: true
                        selectByMouse: true
                        color: AppPalette.dark ? "white" : "black"
                    }
                    Label {
                        text: page.model.resultDetail
                        textFormat: Text.PlainText
                        font.pointSize: 8
                        color: AppPalette.secondaryText
                    }
                }
                Label {
                    objectName: "voiceToText.failure"
                    Layout.margins: 8
                    Layout.fillWidth: true
                    visible: page.model.check === "failed"
                    text: page.model.failureMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 9
                    color: AppPalette.secondaryText
                }
            }
        }
    }

    AddLanguageSheet {
        id: adding
        choices: page.center.languages.supported.filter(id => page.languages.indexOf(id) < 0)
        onPicked: identifier => page.center.languages.setList(page.languages.concat([identifier]))
    }

    Dialog {
        id: overLimit
        objectName: "voiceToText.overLimit"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("No more than %1 languages can be kept at once. Remove one to add another.").arg(page.center.languages.limit)
        standardButtons: Dialog.Ok
    }

    Dialog {
        objectName: "voiceToText.consent"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: page.model.askingConsent
        title: qsTr("Send the recording to Apple?")
        Label {
            width: 320
            wrapMode: Text.Wrap
            text: qsTr("On this version of the system speech is recognized by Apple's servers: the recording will be sent to Apple. Kandro's server takes no part.")
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Send")
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
            Button {
                text: qsTr("Not Now")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
        }
        onAccepted: page.model.sendConsent()
        onRejected: page.model.declineConsent()
    }
}
