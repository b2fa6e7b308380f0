import QtQuick
import QtQuick.Controls
import Kandro.Library

// The user's saved GIFs and stickers in a sheet, for a profile picture: the
// media picker with its GIF and sticker tabs only. A pick closes the sheet
// and hands the file on as a URL.
Popup {
    id: sheet

    signal filePicked(url file)

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    width: 440
    height: Math.min(520, parent ? parent.height - 40 : 520)
    padding: 0
    contentItem: Loader {
        active: sheet.visible
        sourceComponent: MediaPickerPanel {
            tabs: ["gif", "stickers"]
            onPicked: (kind, value) => {
                if (kind === "emoji")
                    return;
                sheet.close();
                sheet.filePicked(value);
            }
        }
    }
}
