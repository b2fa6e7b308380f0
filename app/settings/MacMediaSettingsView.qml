import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Settings
import Kandro.Ui

// The "Microphone and Camera" page: whether each kind of device can be used,
// the default microphone with the rate calls use, and the camera of video
// calls. Read again whenever the page is shown.
Page {
    id: page

    readonly property alias model: media

    objectName: "settings.mediaPage"
    title: qsTr("Microphone and Camera")
    background: Rectangle { color: AppPalette.panelBackground }

    StackView.onActivated: media.refresh()

    MediaSettingsModel {
        id: media
    }

    component AccessRow: ListRow {
        id: access
        property bool allowed
        // Read as one line, as it is seen.
        Accessible.name: qsTr("Access") + ", " + (allowed ? qsTr("Allowed") : qsTr("No device found"))
        Layout.fillWidth: true
        background: Item {}
        hoverEnabled: false
        contentItem: RowLayout {
            Label {
                Layout.fillWidth: true
                text: qsTr("Access")
            }
            Label {
                objectName: "media.access.state"
                text: access.allowed ? qsTr("Allowed") : qsTr("No device found")
                color: access.allowed ? "green" : AppPalette.secondaryText
            }
        }
    }
    component ValueRow: ListRow {
        id: valueRow
        property string label
        property string value
        Accessible.name: label + ", " + value
        Layout.fillWidth: true
        background: Item {}
        hoverEnabled: false
        contentItem: RowLayout {
            spacing: 12
            Label {
                text: valueRow.label
            }
            Label {
                objectName: "media.value"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: valueRow.value
                textFormat: Text.PlainText
                color: AppPalette.secondaryText
                elide: Text.ElideMiddle
            }
        }
    }

    SettingsScrollView {
        anchors.fill: parent

        SettingsSection {
            objectName: "media.microphoneSection"
            Layout.fillWidth: true
            header: qsTr("Microphone")
            footer: media.rateNote

            AccessRow {
                objectName: "media.microphone.access"
                allowed: media.microphoneAllowed
            }
            ValueRow {
                objectName: "media.microphone.device"
                label: qsTr("Input device")
                value: media.microphoneName
            }
            ValueRow {
                objectName: "media.microphone.rate"
                label: qsTr("Sample rate")
                value: media.sampleRateText
            }
        }

        SettingsSection {
            Layout.fillWidth: true
            Layout.topMargin: 10
            header: qsTr("Camera")

            AccessRow {
                objectName: "media.camera.access"
                allowed: media.cameraAllowed
            }
            ListRow {
                Accessible.name: qsTr("Camera")
                Layout.fillWidth: true
                background: Item {}
                hoverEnabled: false
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        text: qsTr("Camera")
                    }
                    ComboBox {
                        id: picker
                        objectName: "media.camera"
                        Accessible.name: qsTr("Camera")
                        Layout.fillWidth: true
                        model: media.cameraNames
                        currentIndex: media.cameraIndex
                        // A chosen camera that is unplugged has no entry;
                        // calls use the default camera meanwhile.
                        displayText: currentIndex < 0 ? qsTr("System default") : currentText
                        onActivated: index => {
                            media.cameraId = media.cameraIds[index];
                            // Keep following the model across refreshes.
                            currentIndex = Qt.binding(() => media.cameraIndex);
                        }
                    }
                }
            }
        }
    }
}
