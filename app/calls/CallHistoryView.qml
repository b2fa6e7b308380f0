import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Calls
import Kandro.Ui

// The calls tab: every call, newest first, under a search field. A long
// press starts selecting; the toolbar's Delete removes the selected calls at
// once, or, outside selection, every call (or every call the search found)
// after a confirmation. A tap outside selection calls the peer back. Each
// showing marks every call seen.
Item {
    id: view

    property var appViewModel: null
    // Whether the session is connected.
    property bool connected: false
    property CallSurface callVM: null
    readonly property alias history: history

    // Every call was marked seen: the missed-calls badge should be read again.
    signal callsSeen

    objectName: "calls.view"

    CallHistoryModel {
        id: history
        appViewModel: view.appViewModel
        callVM: view.callVM
        connected: view.connected
        onMarkedSeen: view.callsSeen()
    }

    Component.onCompleted: history.markSeenOnAppear()
    onVisibleChanged: if (visible) history.markSeenOnAppear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            ToolButton {
                objectName: "calls.cancelSelection"
                visible: history.isSelecting
                Layout.leftMargin: 8
                text: qsTr("Cancel")
                onClicked: history.cancelSelection()
            }
            ColumnHeader {
                objectName: "calls.title"
                Layout.fillWidth: true
                title: history.title
            }
            ToolButton {
                id: deleteButton
                objectName: history.isSelecting ? "calls.deleteSelected" : "calls.clear"
                visible: history.isSelecting || history.foundCount > 0
                enabled: !history.isSelecting || history.selectedCount > 0
                Layout.rightMargin: 8
                // The button draws its own symbol and word; this is what a
                // screen reader reads.
                Accessible.name: qsTr("Delete")
                contentItem: RowLayout {
                    spacing: 4
                    SymbolImage {
                        name: "trash"
                        color: deleteButton.enabled ? AppPalette.red : AppPalette.secondaryText
                    }
                    Label {
                        text: qsTr("Delete")
                        color: deleteButton.enabled ? AppPalette.red : AppPalette.secondaryText
                    }
                }
                onClicked: {
                    if (history.isSelecting)
                        history.deleteSelected();
                    else
                        confirm.open();
                }
            }
        }

        TextField {
            objectName: "calls.search"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 6
            placeholderText: qsTr("Search")
            Accessible.name: placeholderText
            inputMethodHints: Qt.ImhNoPredictiveText
            text: history.searchText
            onTextEdited: history.searchText = text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "calls.empty"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 40
                visible: history.storedCount === 0
                spacing: 12
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "phone"
                    color: AppPalette.secondaryText
                    pointSize: 30
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("No calls yet")
                    font.bold: true
                    color: AppPalette.secondaryText
                }
            }

            ColumnLayout {
                objectName: "calls.noResults"
                anchors.centerIn: parent
                width: parent.width - 40
                visible: history.storedCount > 0 && history.foundCount === 0
                spacing: 8
                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "magnifyingglass"
                    color: AppPalette.secondaryText
                    pointSize: 30
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("No Results")
                    font.bold: true
                    font.pointSize: 15
                }
                Label {
                    objectName: "calls.noResults.text"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: history.noMatchText
                    color: AppPalette.secondaryText
                }
            }

            ListView {
                id: list
                objectName: "calls.list"
                anchors.fill: parent
                visible: history.foundCount > 0
                clip: true
                // A list of its own to assistive technology, so that a point outside it
                // never finds a row it scrolled out of sight.
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Calls")
                model: history
                // One stop of Tab (see ListRow).
                activeFocusOnTab: true
                keyNavigationEnabled: true
                // A list filled while it was hidden has no current row yet;
                // the keyboard starts at the top.
                onActiveFocusChanged: {
                    if (activeFocus && currentIndex < 0 && count > 0)
                        currentIndex = 0;
                }
                delegate: ListRow {
                    id: delegate

                    required property string entryId
                    required property string displayName
                    required property string iconName
                    required property string iconColor
                    required property string detailText
                    required property string kindSymbol
                    required property string timeText
                    required property bool isSelected

                    objectName: "calls.row." + entryId
                    // Whom, what happened, voice or video, and when, as the
                    // row shows them.
                    Accessible.name: qsTr("%1, %2, %3, %4").arg(displayName).arg(detailText)
                        .arg(kindSymbol === "video.fill" ? qsTr("Video call") : qsTr("Voice call"))
                        .arg(timeText)
                    Accessible.selected: isSelected
                    width: ListView.view.width
                    leftPadding: 16
                    rightPadding: 16
                    contentItem: CallHistoryRow {
                        displayName: delegate.displayName
                        iconName: delegate.iconName
                        iconColor: delegate.iconColor
                        detailText: delegate.detailText
                        kindSymbol: delegate.kindSymbol
                        timeText: delegate.timeText
                        isSelecting: history.isSelecting
                        isSelected: delegate.isSelected
                    }
                    onClicked: history.tap(entryId)
                    onPressAndHold: history.longPress(entryId)
                }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "calls.confirm"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: Math.min(360, view.width - 24)
        // Worked out each time the dialog shows.
        title: history.dialogTitle
        footer: DialogButtonBox {
            Button {
                objectName: "calls.deleteFound"
                visible: history.searchText !== ""
                text: qsTr("Delete")
                palette.buttonText: AppPalette.red
                onClicked: {
                    history.deleteFound();
                    confirm.close();
                }
            }
            Button {
                objectName: "calls.clearAll"
                visible: history.searchText === ""
                text: qsTr("Clear All")
                palette.buttonText: AppPalette.red
                onClicked: {
                    history.clearAll();
                    confirm.close();
                }
            }
            Button {
                objectName: "calls.confirmCancel"
                text: qsTr("Cancel")
                onClicked: confirm.close()
            }
        }
    }
}
