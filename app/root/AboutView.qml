import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Registration
import Kandro.Root
import Kandro.Settings
import Kandro.Ui

// The about sheet: which build is running (version, build number, source
// revision, build time), the rights notice and the three legal pages. The
// card stays light whatever the app's appearance; the legal pages follow it.
Dialog {
    id: about

    property bool shown: false
    // The legal page on show: "privacy", "terms", "license" or none.
    property string policy: ""
    readonly property color accent: "#0E2442"
    readonly property color secondary: "#6C6C70"
    signal dismissed

    // The window's menu bar lies over the top of the overlay: the card is
    // centred in the room under it, and in a window too low for its full
    // height it takes that room, its picture giving way.
    readonly property real menuBarHeight: ApplicationWindow.menuBar !== null ? ApplicationWindow.menuBar.height : 0
    readonly property real roomHeight: parent !== null ? parent.height - menuBarHeight : 516

    objectName: "about.sheet"
    parent: Overlay.overlay
    x: parent !== null ? Math.round((parent.width - width) / 2) : 0
    y: Math.round(menuBarHeight + (roomHeight - height) / 2)
    modal: true
    width: 440
    height: Math.min(500, roomHeight - 16)
    padding: 28
    closePolicy: Popup.CloseOnEscape
    onShownChanged: shown ? about.open() : about.close()
    onAboutToShow: policy = ""
    onClosed: dismissed()

    // A light card: its own colours rather than the app's palette.
    palette.window: "#FCF6F0"
    palette.windowText: "black"
    palette.text: "black"
    palette.base: "white"
    palette.button: "#E5E5EA"
    palette.buttonText: "black"
    background: Rectangle {
        color: "#FCF6F0"
        radius: 12
    }

    contentItem: ColumnLayout {
        spacing: 0

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillHeight: true
            Layout.preferredHeight: 110
            Layout.maximumHeight: 110
            Layout.minimumHeight: 48
            name: "bubble.left.and.bubble.right"
            color: about.accent
            pointSize: 60
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            text: "Kandro"
            color: about.accent
            font.bold: true
            font.pointSize: 18
        }
        Label {
            Layout.leftMargin: 12
            Layout.bottomMargin: 4
            text: qsTr("Build").toUpperCase()
            color: about.secondary
            font.pointSize: 8
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: rows.implicitHeight + 8
            color: "transparent"
            radius: 10
            border.color: Qt.rgba(0, 0, 0, 0.15)
            border.width: 1

            ColumnLayout {
                id: rows
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                spacing: 0
                Repeater {
                    model: [
                        { id: "about.version", label: qsTr("Version"), value: AboutInfo.version },
                        { id: "about.build", label: qsTr("Build"), value: AboutInfo.build },
                        { id: "about.commit", label: qsTr("Commit"), value: AboutInfo.commit },
                        { id: "about.buildDate", label: qsTr("Built"), value: AboutInfo.built }
                    ]
                    delegate: ColumnLayout {
                        id: fact
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 0
                        Rectangle {
                            Layout.fillWidth: true
                            visible: fact.index > 0
                            height: 1
                            color: Qt.rgba(0, 0, 0, 0.1)
                        }
                        RowLayout {
                            objectName: fact.modelData.id
                            Layout.fillWidth: true
                            Layout.topMargin: 6
                            Layout.bottomMargin: 6
                            Label {
                                text: fact.modelData.label
                                color: "black"
                            }
                            Item { Layout.fillWidth: true }
                            // Selectable, so the value can be copied.
                            TextEdit {
                                objectName: fact.modelData.id + ".value"
                                readOnly: true
                                selectByMouse: true
                                text: fact.modelData.value
                                color: about.secondary
                                font.pointSize: 10
                            }
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
            Layout.minimumHeight: 16
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Qt.rgba(0, 0, 0, 0.1)
        }
        Label {
            objectName: "about.rights"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            text: qsTr("© %1 Kandro. All rights reserved.").arg(new Date().getFullYear())
            color: about.secondary
            font.pointSize: 8
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Repeater {
                model: [
                    { id: "about.privacyPolicy", label: qsTr("Privacy Policy"), page: "privacy" },
                    { id: "about.termsOfUse", label: qsTr("Terms of Use"), page: "terms" }
                ]
                delegate: Button {
                    required property var modelData
                    objectName: modelData.id
                    text: modelData.label
                    flat: true
                    focusPolicy: Qt.NoFocus
                    font.pointSize: 8
                    palette.buttonText: AppPalette.blue
                    onClicked: about.policy = modelData.page
                }
            }
        }
        Button {
            objectName: "about.licenceAgreement"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Licence Agreement")
            flat: true
            focusPolicy: Qt.NoFocus
            font.pointSize: 8
            palette.buttonText: AppPalette.blue
            onClicked: about.policy = "license"
        }
        Button {
            id: close
            objectName: "about.close"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.minimumWidth: 120
            text: qsTr("Close")
            highlighted: true
            focus: true
            palette.button: about.accent
            palette.highlight: about.accent
            palette.buttonText: "white"
            palette.highlightedText: "white"
            Keys.onReturnPressed: about.close()
            Keys.onEnterPressed: about.close()
            onClicked: about.close()
        }
    }

    // The legal pages in their own sheet over the card, in the app's
    // appearance.
    PolicyPageSheet {
        objectName: "about.policySheet"
        page: about.policy
        onDismissed: about.policy = ""
    }
}
