import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Settings
import Kandro.Ui

// The "Language" page: follow the system's language or one of the app's
// translations, with a check mark on the stored choice. The window switches
// at once; a note says when the desktop's own menus and dialogs wait for
// the next start.
Page {
    id: page

    readonly property alias model: languages

    objectName: "settings.languagePage"
    title: qsTr("Language")
    background: Rectangle { color: AppPalette.panelBackground }

    LanguageSettingsModel {
        id: languages
        observer: SettingsServices.language
    }

    component ChoiceRow: ListRow {
        id: choice
        property bool chosen
        Layout.fillWidth: true
        background: Item {}
        contentItem: RowLayout {
            Label {
                Layout.fillWidth: true
                text: choice.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                objectName: "language.check"
                visible: choice.chosen
                text: "\u2713"
                font.weight: Font.DemiBold
                color: AppPalette.blue
            }
        }
    }

    SettingsScrollView {
        anchors.fill: parent

        SettingsSection {
            Layout.fillWidth: true
            Layout.bottomMargin: 14

            ChoiceRow {
                objectName: "language.system"
                text: qsTr("System Language")
                chosen: languages.followsSystem
                onClicked: languages.chooseSystem()
            }
        }

        SettingsSection {
            objectName: "language.list"
            Layout.fillWidth: true
            visible: languages.codes.length > 0
            footer: languages.relaunchNoteShown
                    ? qsTr("Menus and dialogs of the system change after Kandro is closed and opened again.")
                    : ""

            Repeater {
                model: languages.codes
                delegate: ChoiceRow {
                    required property string modelData
                    required property int index
                    objectName: "language." + modelData
                    text: languages.names[index]
                    chosen: !languages.followsSystem && languages.chosen === modelData
                    onClicked: languages.choose(modelData)
                }
            }
        }
        Label {
            objectName: "language.onlyEnglish"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            visible: languages.codes.length === 0
            text: qsTr("This build ships no translations yet: the app's texts are in English.")
            color: AppPalette.secondaryText
            font.pointSize: 9
            wrapMode: Text.WordWrap
        }
    }
}
