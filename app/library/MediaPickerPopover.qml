import QtQuick
import QtQuick.Controls

// The media picker panel in a 400×380 popover, made while it is open. An
// emoji goes to `emojiPicked` and the popover stays for more; a GIF or a
// sticker closes it and goes to `filePicked` as a local file path. With
// `canForwardGif`, a GIF's "Forward" closes it and goes to
// `gifForwardRequested` as a local file path.
Popup {
    id: popover

    property var tabs: ["gif", "stickers", "emoji"]
    property bool canForwardGif: false

    signal emojiPicked(string emoji)
    signal filePicked(string kind, string path)
    signal gifForwardRequested(string path)

    width: 400
    height: 380
    padding: 0
    // It takes the keyboard while open: Escape closes it.
    focus: true
    contentItem: Loader {
        active: popover.visible
        sourceComponent: MediaPickerPanel {
            tabs: popover.tabs
            canForwardGif: popover.canForwardGif
            onGifForwardRequested: url => {
                popover.close();
                popover.gifForwardRequested(library.localPath(url));
            }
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
