import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Settings
import Kandro.Ui

// One sound event's page: its sound among the nineteen (a tap stores it and
// plays a preview) and its vibration switch. It writes through the Sounds
// page's model, so that page shows the change at once.
Page {
    id: page

    required property SoundSettingsModel model
    required property int event

    objectName: "settings.eventSoundPage"
    title: model.eventTitles[event]
    background: Rectangle { color: AppPalette.panelBackground }

    SettingsScrollView {
        anchors.fill: parent

        SettingsSection {
            Layout.fillWidth: true
            header: qsTr("Sound")
            footer: qsTr("Clicking a sound plays a short preview.")

            Repeater {
                model: page.model.soundNames
                delegate: ListRow {
                    id: choiceRow
                    required property string modelData
                    required property int index
                    objectName: "eventSound.choice." + index
                    Layout.fillWidth: true
                    background: Item {}
                    onClicked: page.model.setChoice(page.event, index)
                    contentItem: RowLayout {
                        Label {
                            Layout.fillWidth: true
                            text: choiceRow.modelData
                        }
                        Label {
                            objectName: "eventSound.check"
                            visible: page.model.eventChoices[page.event] === choiceRow.index
                            text: "\u2713"
                            font.weight: Font.DemiBold
                            color: AppPalette.blue
                        }
                    }
                }
            }
        }
        SettingsSection {
            Layout.fillWidth: true
            footer: qsTr("The master Vibration switch (Settings → Sounds) reflects this and the other events combined.")

            SwitchDelegate {
                objectName: "eventSound.vibrate"
                Layout.fillWidth: true
                text: qsTr("Vibrate")
                checked: page.model.eventVibrations[page.event]
                onToggled: page.model.setVibration(page.event, checked)
            }
        }
    }
}
