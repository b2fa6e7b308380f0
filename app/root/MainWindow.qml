import QtQuick
import QtQuick.Controls
import Kandro.Account
import Kandro.Calls
import Kandro.Root
import Kandro.Settings
import Kandro.Ui

// The main window: the root view over the app's three view models, the
// chat-history notice when the store fell back to memory, and the
// application menu with its About command. It also owns the call window,
// made once and shown when a call screen asks for it.
ApplicationWindow {
    id: window

    // Start without showing the window (the share tool's launch).
    property bool startHidden: false
    // The store's error text when it runs in memory; "" otherwise.
    property string historyUnavailableReason: ""
    // The store in memory started with what could be read from the file.
    property bool historyReadOnlyCopy: false
    property int activityLineCount: 0
    readonly property alias rootView: rootView
    readonly property alias callWindow: callWindow

    objectName: "mainWindow"
    width: 1040
    height: 700
    minimumWidth: 760
    minimumHeight: 480
    visible: !startHidden
    color: palette.window
    // Set on the window so that every control below follows the appearance.
    // The text and accent colours are set per group: one colour for all
    // groups would make a disabled control look like an enabled one.
    palette.window: AppPalette.windowColor
    palette.base: AppPalette.base
    palette.alternateBase: AppPalette.alternateBase
    palette.button: AppPalette.button
    palette.placeholderText: AppPalette.placeholderText
    palette.active.windowText: AppPalette.windowText
    palette.active.text: AppPalette.windowText
    palette.active.buttonText: AppPalette.windowText
    palette.active.highlight: AppPalette.blue
    palette.active.highlightedText: "white"
    palette.inactive.windowText: AppPalette.windowText
    palette.inactive.text: AppPalette.windowText
    palette.inactive.buttonText: AppPalette.windowText
    palette.inactive.highlight: AppPalette.blue
    palette.inactive.highlightedText: "white"
    palette.disabled.windowText: AppPalette.placeholderText
    palette.disabled.text: AppPalette.placeholderText
    palette.disabled.buttonText: AppPalette.placeholderText
    palette.disabled.highlight: AppPalette.button
    palette.disabled.highlightedText: AppPalette.placeholderText

    menuBar: MenuBar {
        Menu {
            title: "Kandro"
            MenuItem {
                objectName: "menu.about"
                text: qsTr("About")
                onTriggered: AboutInfo.show()
            }
            MenuSeparator {}
            MenuItem {
                text: qsTr("Quit")
                onTriggered: Qt.quit()
            }
        }
    }

    // The sheets, dialogs and popups over the window hold its keyboard
    // focus, and so do the media viewer and the call overlay.
    ModalFocus {
        window: window
        layers: rootView.modalLayers
    }
    FocusRing {
        window: window
    }

    RootView {
        id: rootView
        anchors.fill: parent
        chatVM: AppModels.chat
        appVM: AppModels.app
        callVM: AppModels.call
        chatViewModel: AppModels.chatViewModel
        appViewModel: AppModels.appViewModel
        notes: AppModels.notes
        activityLineCount: window.activityLineCount
        onCallWindowRequested: callWindow.present()
        onWindowRequested: presenter.present()
        onCallRinging: presenter.reveal()
    }

    WindowPresenter {
        id: presenter
        window: window
    }

    HistoryUnavailableView {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: window.historyReadOnlyCopy ? undefined : parent.verticalCenter
        anchors.top: window.historyReadOnlyCopy ? parent.top : undefined
        anchors.topMargin: 12
        z: 20
        visible: window.historyUnavailableReason !== ""
        reason: window.historyUnavailableReason
        readOnlyCopy: window.historyReadOnlyCopy
    }

    CallWindow {
        id: callWindow
        callVM: AppModels.call
        selfId: AppModels.chat ? AppModels.chat.selfId : ""
    }

    // The floating call bar; it brings the call window back.
    Loader {
        id: callBar
        sourceComponent: Component {
            CallBar {}
        }
        onLoaded: item.callVM = Qt.binding(() => AppModels.call)
        Connections {
            target: callBar.item
            ignoreUnknownSignals: true
            function onOpenRequested() {
                callWindow.present();
            }
        }
    }
}
