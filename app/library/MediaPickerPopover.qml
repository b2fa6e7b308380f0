import QtQuick
import QtQuick.Controls

// The media picker panel in a 400×380 popover, made while it is open. An
// emoji goes to `emojiPicked` and the popover stays for more; a GIF or a
// sticker closes it and goes to `filePicked` as a local file path.
Popup {
    id: popover

    property var tabs: ["gif", "stickers", "emoji"]

    signal emojiPicked(string emoji)
    signal filePicked(string kind, string path)

    width: 400
    height: 380
    padding: 0
    contentItem: Loader {
        active: popover.visible
        sourceComponent: MediaPickerPanel {
            tabs: popover.tabs
            onPicked: (kind, value) => {
                if (kind === "emoji") {
                    popover.emojiPicked(value);
                    return;
                }
                popover.close();
                // Files come as URLs; the screens take local paths.
                popover.filePicked(kind, library.localPath(value));
            }
        }
    }
}
