pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Root
import Kandro.Ui

// The row of four tab buttons along the bottom of the sidebar column, with
// the unread-messages badge on Chats and the unseen-missed-calls badge on
// Calls. A count of 0 shows no badge.
Rectangle {
    id: bar

    required property RootViewModel model

    function focusTab(index) {
        tabs.itemAt((index + tabs.count) % tabs.count).forceActiveFocus(Qt.TabFocusReason);
    }

    implicitHeight: row.implicitHeight + 12
    color: AppPalette.dark ? "#262628" : "#f6f6f6"

    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        color: AppPalette.gray4
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 0

        Repeater {
            id: tabs
            model: [
                { name: "contacts", tab: RootViewModel.Contacts, title: qsTr("Contacts"), symbol: "person.2" },
                { name: "chats", tab: RootViewModel.Chats, title: qsTr("Chats"), symbol: "bubble.right" },
                { name: "calls", tab: RootViewModel.Calls, title: qsTr("Calls"), symbol: "phone" },
                { name: "settings", tab: RootViewModel.Settings, title: qsTr("Settings"), symbol: "gearshape.fill" }
            ]
            delegate: AbstractButton {
                id: button
                required property var modelData
                required property int index
                readonly property bool selected: bar.model.selectedTab === modelData.tab
                readonly property int badgeCount: modelData.name === "chats" ? bar.model.counts.totalUnreadCount
                    : modelData.name === "calls" ? bar.model.counts.unseenMissedCalls : 0
                readonly property color tint: selected ? AppPalette.blue : AppPalette.secondaryText

                objectName: "tab." + modelData.name
                // The title sits in a label of its own, which screen readers
                // do not take as the button's name.
                Accessible.name: modelData.title
                Accessible.description: AccessibleIds.of(objectName)
                Layout.fillWidth: true
                Layout.preferredHeight: label.implicitHeight
                // Reached with Tab; a click leaves the focus where it was.
                focusPolicy: Qt.TabFocus
                onClicked: bar.model.selectedTab = modelData.tab
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                // Left and Right go along the bar, round at its ends.
                Keys.onLeftPressed: bar.focusTab(index - 1)
                Keys.onRightPressed: bar.focusTab(index + 1)

                contentItem: Item {}
                background: Rectangle {
                    color: "transparent"
                    radius: 6
                    border.width: 2
                    border.color: AppPalette.blue
                    visible: button.activeFocus
                }

                ColumnLayout {
                    id: label
                    anchors.fill: parent
                    spacing: 2

                    Item {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: icon.implicitWidth
                        implicitHeight: icon.implicitHeight

                        SymbolImage {
                            id: icon
                            name: button.modelData.symbol
                            color: button.tint
                            pointSize: 13
                        }
                        Rectangle {
                            objectName: "tab." + button.modelData.name + ".badge"
                            visible: button.badgeCount > 0
                            x: icon.width - width / 2 + 7
                            y: -6
                            height: badgeText.implicitHeight + 2
                            width: Math.max(height, badgeText.implicitWidth + 10)
                            radius: height / 2
                            color: "#ff3b30"
                            Text {
                                id: badgeText
                                objectName: "tab." + button.modelData.name + ".badgeText"
                                // The count is read out with its tab.
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.centerIn: parent
                                text: button.badgeCount
                                color: "white"
                                font.bold: true
                                font.pointSize: 7
                            }
                        }
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: button.modelData.title
                        color: button.tint
                        font.pointSize: 8
                    }
                }
            }
        }
    }
}
