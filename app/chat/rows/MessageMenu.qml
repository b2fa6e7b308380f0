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
//
// The menu, its model and its items are made at each opening from the row as
// it is then and released when the menu closes: a row whose menu is never
// opened holds none of them, and an open menu keeps its entries while the row
// changes (a receipt or an edit arriving then does not rebuild the items
// under the pointer).
MouseArea {
    id: menuArea

    property bool menuEnabled: true
    // The row's map (the `message` role of the message list).
    property var message: ({})
    // The host's actions by name (`MessageAction`); an absent one leaves
    // its entry out: react(emoji), moreReactions(), quote(), select(),
    // forward(), resend(), edit(), report(), delete(), and for files
    // saveAs(path), saveToGIFs(path), saveToStickers(path).
    property var actions: ({})
    // More entries of the host, after the model's: {text, action}.
    property var items: []
    // The menu while it is open (made at the opening), else null.
    property Menu shownMenu: null
    readonly property bool menuOpen: shownMenu !== null

    function handledNames() {
        const names = [];
        for (const name of MessageAction.hostActions) {
            if (typeof actions[name] === "function")
                names.push(name);
        }
        return names;
    }

    function call(name, arg) {
        if (typeof actions[name] === "function")
            actions[name](arg);
    }

    // The reaction of a double tap: the stored default when it is one emoji.
    function defaultReaction() {
        return RowRules.doubleTapReaction();
    }

    // Closes the menu while one is open (it is then released).
    function close() {
        if (shownMenu)
            shownMenu.close();
    }

    // Reacts through the host, which also counts the emoji for the panel;
    // the palette, the chips and the double tap all come here.
    function react(emoji) {
        menuArea.close();
        call(MessageAction.react, emoji);
    }

    acceptedButtons: Qt.RightButton
    onClicked: mouse => {
        if (!menuArea.menuEnabled || menuArea.menuOpen)
            return;
        const menu = menuComponent.createObject(menuArea);
        if (menu.entries.length === 0 && menu.paletteRows.length === 0) {
            menu.destroy();
            return;
        }
        menuArea.shownMenu = menu;
        menu.popup(mouse.x, mouse.y);
    }

    Component {
        id: menuComponent

        Menu {
            id: menu
            objectName: "message.menu"

            // The row, its entries and its palette as they were at the
            // opening.
            property var shownMessage: ({})
            property var entries: []
            property var paletteRows: []

            Component.onCompleted: {
                shownMessage = menuArea.message || ({});
                menuModel.handled = menuArea.handledNames();
                menuModel.message = shownMessage;
                entries = menuModel.items.concat(menuArea.items.map(i => ({
                                "id": "",
                                "text": i.text,
                                "destructive": false,
                                "accessibleId": "",
                                "hostAction": i.action
                            })));
                paletteRows = menuModel.paletteRows;
            }

            function perform(entry) {
                if (entry.hostAction) {
                    entry.hostAction();
                    return;
                }
                if (entry.call === "")
                    menuModel.perform(entry.id);
                else if (entry.withPath)
                    menuArea.call(entry.call, menuModel.filePath());
                else
                    menuArea.call(entry.call);
            }

            // Released once closed; the next opening makes a new one.
            onClosed: {
                if (menuArea.shownMenu === menu)
                    menuArea.shownMenu = null;
                menu.destroy();
            }

            MessageMenuModel {
                id: menuModel
            }

            Column {
                objectName: "message.palette"
                visible: menu.paletteRows.length > 0
                height: visible ? implicitHeight : 0
                padding: 4
                spacing: 2

                Repeater {
                    model: menu.paletteRows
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
                            visible: paletteRow.index === menu.paletteRows.length - 1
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
                model: menu.entries
                delegate: MenuItem {
                    required property var modelData
                    objectName: modelData.accessibleId || ("message.menu." + (modelData.id || modelData.text))
                    text: modelData.text
                    onTriggered: menu.perform(modelData)
                }
                onObjectAdded: (index, object) => menu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }
}
