import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account

// The page that hosts the sign-in panel: a scrolling frame of bounded width,
// the page title, and an invitation while nothing has happened yet (not
// connected, no error, an empty activity log).
Item {
    id: page

    required property ChatSurface vm
    // The number of lines in the activity log.
    property int activityLineCount: 0
    property color panelBackground: "#F2F2F7"
    property bool compact: width < 420
    readonly property string title: qsTr("Connect")
    readonly property bool showsInvitation: vm !== null && !vm.connected && !vm.hasConnectError
        && activityLineCount === 0

    signal createAccount
    signal forgotPassword

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        Item {
            width: scroll.availableWidth
            implicitHeight: frame.implicitHeight + 24

            Rectangle {
                id: frame
                objectName: "connect.panelFrame"
                color: page.panelBackground
                radius: 10
                width: Math.min(640, parent.width - 24)
                anchors.horizontalCenter: parent.horizontalCenter
                y: 12
                implicitHeight: panelLoader.implicitHeight + 24

                // The panel exists only while there is a view model to show.
                Loader {
                    id: panelLoader
                    x: 12
                    y: 12
                    width: parent.width - 24
                    active: page.vm !== null
                    sourceComponent: ConnectPanel {
                        objectName: "connect.panel"
                        vm: page.vm
                        onCreateAccount: page.createAccount()
                        onForgotPassword: page.forgotPassword()
                    }
                }
            }
        }
    }

    // Where the form ends on the page while it is not scrolled.
    readonly property real formBottom: frame.y + frame.implicitHeight + 12

    ColumnLayout {
        id: invitation
        objectName: "connect.invitation"
        // Left out in a window too short for it below the form: it would
        // lie over the fields.
        visible: page.showsInvitation
            && page.height - anchors.bottomMargin - implicitHeight >= page.formBottom
        spacing: 16
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: page.compact ? 120 : Math.max(16, Math.min(200, parent.height * 0.18))

        SymbolImage {
            Layout.alignment: Qt.AlignHCenter
            name: "bolt.circle"
            color: "#8e8e93"
            pointSize: 24
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Connect to a Kandro server")
            font.bold: true
            color: "#8e8e93"
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Enter server details and click Connect")
            color: "#8e8e93"
        }
    }
}
