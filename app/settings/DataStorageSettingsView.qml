import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Settings
import Kandro.Ui

// The "Data and Storage" page: what media and downloaded files take on this
// computer, kind by kind, with a confirmed clear for each; how long media
// stay; whether videos download at once on a metered connection (mobile
// broadband, a phone's hotspot); and the diagnostic log's switch and erase.
// Measured each time the page comes on screen.
Page {
    id: page

    readonly property alias model: storage
    readonly property alias confirmDialog: confirm

    objectName: "settings.dataStoragePage"
    title: qsTr("Data and Storage")
    background: Rectangle { color: AppPalette.panelBackground }

    StackView.onActivated: storage.appeared()

    DataStorageModel {
        id: storage
        activityLog: SettingsServices.activityLog
    }

    component SizeRow: ListRow {
        id: sizeRow
        property string symbolName
        property string size
        property color titleColor: AppPalette.windowText
        Layout.fillWidth: true
        background: Item {}
        opacity: enabled ? 1 : 0.4
        contentItem: RowLayout {
            spacing: 10
            SymbolImage {
                visible: sizeRow.symbolName !== ""
                Layout.preferredWidth: 22
                name: sizeRow.symbolName
                color: AppPalette.blue
                pointSize: 13
            }
            Label {
                Layout.fillWidth: true
                text: sizeRow.text
                color: sizeRow.titleColor
                elide: Text.ElideRight
            }
            Label {
                objectName: "dataStorage.size"
                text: sizeRow.size
                color: AppPalette.secondaryText
            }
        }
    }

    SettingsScrollView {
        anchors.fill: parent

        SettingsSection {
            Layout.fillWidth: true
            header: qsTr("Storage on This Phone")
            footer: qsTr("Clearing removes the files only. The messages stay, and a click downloads a file again while the server still has it.")

            Repeater {
                model: [
                    { kind: "photo", title: qsTr("Photos"), symbol: "photo" },
                    { kind: "video", title: qsTr("Videos"), symbol: "video" },
                    { kind: "voice", title: qsTr("Voice Messages"), symbol: "mic" },
                    { kind: "video_note", title: qsTr("Video Messages"), symbol: "video.square" }
                ]
                delegate: SizeRow {
                    required property var modelData
                    objectName: "dataStorage.clear." + modelData.kind
                    text: modelData.title
                    symbolName: modelData.symbol
                    enabled: storage.usage[modelData.kind] !== undefined && storage.usage[modelData.kind] > 0
                    size: storage.formatBytes(storage.usage[modelData.kind] || 0)
                    onClicked: storage.askClear(modelData.kind)
                }
            }
            SizeRow {
                objectName: "dataStorage.clear.files"
                text: qsTr("Files")
                symbolName: "doc"
                enabled: storage.filesBytes > 0
                size: storage.formatBytes(storage.filesBytes)
                onClicked: storage.askClear("files")
            }
            SizeRow {
                objectName: "dataStorage.clear.all"
                text: qsTr("Clear All Media")
                titleColor: AppPalette.red
                enabled: storage.totalMediaBytes > 0
                size: storage.formatBytes(storage.totalMediaBytes)
                onClicked: storage.askClear("all")
            }
        }

        SettingsSection {
            Layout.fillWidth: true
            Layout.topMargin: 10
            footer: qsTr("Photos, videos and voice and video messages older than this are removed from this computer; the messages stay.")

            ListRow {
                Accessible.name: qsTr("Keep Media")
                Layout.fillWidth: true
                background: Item {}
                hoverEnabled: false
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: qsTr("Keep Media")
                    }
                    ComboBox {
                        objectName: "dataStorage.keepMedia"
                        Accessible.name: qsTr("Keep Media")
                        Layout.preferredWidth: 160
                        model: storage.keepDaysChoices.map(d => storage.keepDaysLabel(d))
                        currentIndex: storage.keepDaysChoices.indexOf(storage.keepDays)
                        displayText: storage.keepDaysLabel(storage.keepDays)
                        onActivated: index => {
                            storage.keepDays = storage.keepDaysChoices[index];
                            currentIndex = Qt.binding(() => storage.keepDaysChoices.indexOf(storage.keepDays));
                        }
                    }
                }
            }
        }

        SettingsSection {
            Layout.fillWidth: true
            Layout.topMargin: 10
            footer: qsTr("Photos and voice messages always download at once, video messages too. Videos download at once on an unmetered connection; on a metered connection only when this is on, otherwise on click.")

            SwitchDelegate {
                objectName: "dataStorage.videosOnCellular"
                Layout.fillWidth: true
                text: qsTr("Auto-download Videos on Metered Connections")
                checked: storage.videosOnCellular
                onToggled: storage.videosOnCellular = checked
            }
        }

        SettingsSection {
            Layout.fillWidth: true
            Layout.topMargin: 10
            header: qsTr("Diagnostic Log")
            footer: qsTr("The log records connection and call events, never what you write, so that a problem can be found. It stays on this device, takes up to 10 MB, keeps 7 days and is sent only when you send it from the Logs screen. Turning it off erases it.")

            SwitchDelegate {
                objectName: "dataStorage.logEnabled"
                Layout.fillWidth: true
                text: qsTr("Keep a Diagnostic Log")
                checked: storage.logEnabled
                onToggled: storage.logEnabled = checked
            }
            SizeRow {
                objectName: "dataStorage.logErase"
                text: qsTr("Erase the Log")
                titleColor: AppPalette.red
                enabled: storage.logBytes > 0
                size: storage.formatBytes(storage.logBytes)
                onClicked: storage.eraseLog()
            }
        }
    }

    Connections {
        target: storage
        function onClearingChanged() {
            if (storage.clearing !== "")
                confirm.open();
            else
                confirm.close();
        }
    }

    Dialog {
        id: confirm
        objectName: "dataStorage.confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(380, parent ? parent.width - 40 : 380)
        title: storage.clearTitle
        // Cancel, Escape or a click outside: nothing is cleared.
        onClosed: storage.cancelClear()

        footer: DialogButtonBox {
            Button {
                objectName: "dataStorage.confirm.clear"
                text: qsTr("Clear")
                palette.buttonText: AppPalette.red
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: storage.performClear()
            }
            Button {
                objectName: "dataStorage.confirm.cancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                onClicked: confirm.close()
            }
        }
    }
}
