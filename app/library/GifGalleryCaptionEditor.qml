import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Library

// The caption editor of one library file: a text field with "Save" and
// "Cancel". The file being edited is taken when the editor opens, so a close
// by the window system cannot lose it before "Save" stores the caption.
Dialog {
    id: editor

    property MediaLibraryModel library: null
    // The file URL being edited; "" while closed.
    property string url: ""
    // The caption was stored for `url`.
    signal saved

    function edit(fileUrl) {
        url = fileUrl;
        captionField.text = library !== null ? library.caption(fileUrl) : "";
        open();
        captionField.forceActiveFocus();
    }

    objectName: "mediaCaptionEditor"
    title: qsTr("Edit Caption")
    modal: true
    anchors.centerIn: parent
    width: Math.min(300, parent ? parent.width - 24 : 300)
    onClosed: url = ""

    contentItem: TextField {
        id: captionField
        objectName: "mediaCaptionEditor.field"
        placeholderText: ""
        onAccepted: saveButton.clicked()
    }

    footer: DialogButtonBox {
        Button {
            objectName: "mediaCaptionEditor.cancel"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            id: saveButton
            objectName: "mediaCaptionEditor.save"
            text: qsTr("Save")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: {
                const fileUrl = editor.url;
                if (fileUrl !== "" && editor.library !== null)
                    editor.library.setCaption(fileUrl, captionField.text);
                editor.close();
                editor.saved();
            }
        }
    }
}
