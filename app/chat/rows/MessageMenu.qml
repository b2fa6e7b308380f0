pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Kandro.MessageRows
import Kandro.Ui

// A message's context menu on a secondary click: the quick-reaction palette
// (rows of five, then the rest, then the plus) and the entries that
// `MessageMenuModel` gives for the row and the host's actions. While
// `menuEnabled` is false (the list is selecting messages) or there is nothing
// to offer, no menu opens.
MouseArea {
    id: menuArea

    property bool menuEnabled: true
    // The row's map (the `message` role of the message list).
    property var message: ({})
    // The host's actions by name; an absent one leaves its entry out:
    // react(emoji), moreReactions(), quote(), select(), forward(), resend(),
    // edit(), report(), delete(), and for files saveAs(path),
    // saveToGIFs(path), saveToStickers(path).
    property var actions: ({})
    // More entries of the host, after the model's: {text, action}.
    property var items: []
    readonly property bool menuOpen: menu.visible
    readonly property var entries: menuModel.items.concat(items.map(i => ({
                    "id": "",
                    "text": i.text,
                    "destructive": false,
                    "accessibleId": "",
                    "hostAction": i.action
                })))
    // The entries the menu shows: they follow the row while the menu is
    // closed and stay as they were while it is open, so that a receipt or an
    // edit arriving then does not rebuild the items under the pointer.
    property var shownEntries: []
    onEntriesChanged: {
        if (!menu.visible)
            shownEntries = entries;
    }
    Component.onCompleted: shownEntries = entries

    function handledNames() {
        const names = [];
        for (const name of ["react", "quote", "select", "forward", "resend", "edit", "report", "delete"]) {
            if (typeof actions[name] === "function")
                names.push(name);
        }
        return names;
    }

    function call(name, arg) {
        if (typeof actions[name] === "function")
            actions[name](arg);
    }

    function perform(entry) {
        if (entry.hostAction) {
            entry.hostAction();
            return;
        }
        switch (entry.id) {
        case "copy":
            menuModel.copyText(message.body || "");
            break;
        case "copyMedia":
            menuModel.copyMedia();
            break;
        case "saveToPhotos":
            menuModel.saveToPhotos();
            break;
        case "saveToGIFs":
        case "saveToStickers":
            call(entry.id, menuModel.filePath());
            break;
        case "saveMediaAs":
        case "saveFileAs":
            call("saveAs", menuModel.filePath());
            break;
        default:
            call(entry.id);
        }
    }

    // The reaction of a double tap: the stored default when it is one emoji.
    function defaultReaction() {
        return menuModel.defaultReaction();
    }

    // Reacts through the host, which also counts the emoji for the panel;
    // the palette, the chips and the double tap all come here.
    function react(emoji) {
        menu.close();
        call("react", emoji);
    }

    acceptedButtons: Qt.RightButton
    onClicked: mouse => {
        if (!menuArea.menuEnabled)
            return;
        // The panel may have learnt since the last opening.
        menuModel.refresh();
        if (menuArea.entries.length > 0 || menuModel.paletteRows.length > 0)
            menu.popup(mouse.x, mouse.y);
    }

    MessageMenuModel {
        id: menuModel
        message: menuArea.message || ({})
        handled: menuArea.handledNames()
    }

    Menu {
        id: menu
        objectName: "message.menu"
        onClosed: menuArea.shownEntries = menuArea.entries

        Column {
            objectName: "message.palette"
            visible: menuModel.paletteRows.length > 0
            height: visible ? implicitHeight : 0
            padding: 4
            spacing: 2

            Repeater {
                model: menuModel.paletteRows
                delegate: Row {
                    id: paletteRow
                    required property var modelData
                    required property int index
                    spacing: 2

                    Repeater {
                        model: paletteRow.modelData
                        delegate: ToolButton {
                            required property string modelData
                            objectName: "message.palette." + modelData
                            text: modelData
                            font.pixelSize: 18
                            font.family: RowRules.emojiFamily !== "" ? RowRules.emojiFamily : Qt.application.font.family
                            onClicked: menuArea.react(modelData)
                        }
                    }
                    ToolButton {
                        objectName: "message.palette.more"
                        // Only where the host offers the other reactions.
                        visible: paletteRow.index === menuModel.paletteRows.length - 1
                                 && typeof menuArea.actions["moreReactions"] === "function"
                        text: "+"
                        font.pixelSize: 18
                        onClicked: {
                            menu.close();
                            menuArea.call("moreReactions");
                        }
                    }
                }
            }
        }

        Instantiator {
            model: menuArea.shownEntries
            delegate: MenuItem {
                required property var modelData
                objectName: modelData.accessibleId || ("message.menu." + (modelData.id || modelData.text))
                text: modelData.text
                onTriggered: menuArea.perform(modelData)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
