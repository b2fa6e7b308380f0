import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Registration
import Kandro.Ui

// A policy page ("terms", "privacy" or "license") from the app's resources in
// a sheet: the title, the page, and Close.
Dialog {
    id: sheet

    property string page: ""
    signal dismissed

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: Math.min(640, parent ? parent.width - 40 : 640)
    height: Math.min(620, parent ? parent.height - 40 : 620)
    title: view.title
    onPageChanged: page !== "" ? open() : close()
    onClosed: dismissed()

    PolicyPageView {
        id: view
        anchors.fill: parent
        page: sheet.page
    }
    footer: DialogButtonBox {
        Button {
            objectName: "policy.close"
            text: qsTr("Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
