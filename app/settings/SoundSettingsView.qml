import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Settings
import Kandro.Ui

// The "Sounds" page: the notification-sound and vibration switches, the
// volume, and a row per event that opens the event's page.
Page {
    id: page

    readonly property alias model: sounds

    objectName: "settings.soundsPage"
    title: qsTr("Sounds")
    background: Rectangle { color: AppPalette.panelBackground }

    SoundSettingsModel {
        id: sounds
    }

    SettingsScrollView {
        anchors.fill: parent

        SettingsSection {
            Layout.fillWidth: true
            footer: qsTr("This switch turns vibration off for the whole app on devices that vibrate; this computer does not. Notification sounds always play through this computer's default sound output.")

            SwitchDelegate {
                objectName: "sounds.notificationSound"
                Layout.fillWidth: true
                text: qsTr("Notification sound")
                checked: sounds.notificationsSoundEnabled
                onToggled: sounds.notificationsSoundEnabled = checked
            }
            SwitchDelegate {
                id: vibration
                objectName: "sounds.vibration"
                Layout.fillWidth: true
                checked: sounds.vibrationState === "allOn"
                text: qsTr("Vibration")
                onToggled: sounds.setAllVibrations(checked)
                Label {
                    objectName: "sounds.vibrationPartial"
                    x: vibration.leftPadding + vibration.contentItem.implicitWidth + 6
                    anchors.verticalCenter: parent.verticalCenter
                    visible: sounds.vibrationState === "partial"
                    text: qsTr("Partial")
                    color: AppPalette.secondaryText
                    font.pointSize: 8
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                spacing: 2
                Label {
                    text: qsTr("Volume")
                }
                RowLayout {
                    SymbolImage {
                        name: "speaker.fill"
                        color: AppPalette.secondaryText
                        pointSize: 10
                    }
                    Slider {
                        objectName: "sounds.volume"
                        Accessible.name: qsTr("Volume")
                        Accessible.description: AccessibleIds.of(objectName)
                        Layout.fillWidth: true
                        from: 0
                        to: 1
                        value: sounds.volume
                        onMoved: sounds.volume = value
                        onPressedChanged: pressed ? sounds.volumeDragStarted() : sounds.volumeDragEnded()
                    }
                    SymbolImage {
                        name: "speaker.wave.2.fill"
                        color: AppPalette.secondaryText
                        pointSize: 10
                    }
                }
            }
        }

        SettingsSection {
            Layout.fillWidth: true
            header: qsTr("Sound per event")
            footer: qsTr("Click an event to choose its sound and vibration.")

            Repeater {
                model: sounds.eventTitles
                delegate: ListRow {
                    id: eventRow
                    required property string modelData
                    required property int index
                    objectName: "sounds.event." + index
                    Accessible.name: modelData
                    Accessible.description: AccessibleIds.of(objectName)
                    Layout.fillWidth: true
                    background: Item {}
                    onClicked: page.StackView.view.push(eventPage, { event: index })
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: eventRow.modelData
                            textFormat: Text.PlainText
                        }
                        Label {
                            objectName: "sounds.event.choice"
                            text: sounds.eventSoundNames[eventRow.index]
                            color: AppPalette.secondaryText
                        }
                        SymbolImage {
                            name: "chevron.right"
                            color: AppPalette.secondaryText
                            pointSize: 9
                        }
                    }
                }
            }
        }
    }

    Component {
        id: eventPage
        EventSoundSettingsView {
            model: sounds
        }
    }
}
