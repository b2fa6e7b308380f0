import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Contacts
import Kandro.Groups
import Kandro.Library
import Kandro.Settings
import Kandro.Ui

// The information screen of one group or channel: header, settings, who may
// add members, the member list in pages, leave/report/delete and any failure
// in red; its sheets (edit, add members, invitation link, new owner, member
// card) and its three confirmations (transfer, leave, delete). Every change
// goes through GroupInfoModel; the opener closes the screen on `dismissed`.
Page {
    id: view

    property var appViewModel: null
    property var chatViewModel: null
    property string chatId: ""
    // The signed-in surface the report row sends with; no report row
    // without one.
    property QtObject reportSurface: null
    readonly property alias model: info

    signal dismissed
    // A wallpaper was picked for this group (or it went back to the default).
    signal wallpaperChosen

    function disappear() {
    }

    objectName: "groupInfo"
    padding: 0
    Component.onCompleted: info.refresh()

    GroupInfoModel {
        id: info
        appViewModel: view.appViewModel
        chatViewModel: view.chatViewModel
        chatId: view.chatId
        onDismissRequested: view.dismissed()
    }

    // The member whose card is open, the one proposed as the new owner.
    property string actionMember: ""
    property string confirmTransfer: ""

    // The app's own profile store.
    readonly property QtObject profileStore: null

    component InfoSheet: Dialog {
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        padding: 0
        closePolicy: Popup.CloseOnEscape
        width: Math.min(560, parent ? parent.width - 40 : 560)
        height: Math.min(640, parent ? parent.height - 40 : 640)
    }

    component MemberRowContent: RowLayout {
        property string userId
        property string name
        property bool showsId
        property string initial
        property string roleLabel
        spacing: 12
        PeerAvatar {
            kandroId: parent.userId
            initial: parent.initial
            tint: "#34C759"
            size: 36
            store: view.profileStore
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: parent.parent.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                visible: parent.parent.showsId
                text: parent.parent.userId
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppPalette.secondaryText
            }
        }
        Label {
            visible: text.length > 0
            text: parent.roleLabel
            font.pixelSize: 12
            color: AppPalette.secondaryText
        }
    }

    // The bar at the top of the screen and of its sheets: the button that
    // leaves on the left, what is offered on the right, and the title in the
    // middle of the bar, between whichever of the two is wider.
    component TopBar: ToolBar {
        id: bar
        property alias leaveText: leave.text
        property alias leaveName: leave.objectName
        property alias title: titleLabel.text
        property alias titleName: titleLabel.objectName
        default property alias offered: offers.data
        signal leaveClicked

        RowLayout {
            id: ends
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            ToolButton {
                id: leave
                Accessible.name: text
                Accessible.description: AccessibleIds.of(objectName)
                onClicked: bar.leaveClicked()
            }
            Item {
                Layout.fillWidth: true
            }
            RowLayout {
                id: offers
                // A layout in a layout fills by default.
                Layout.fillWidth: false
            }
        }
        Label {
            id: titleLabel
            anchors.centerIn: parent
            width: Math.max(0, ends.width - 2 * Math.max(leave.width, offers.width) - 16)
            horizontalAlignment: Text.AlignHCenter
            font.bold: true
            elide: Text.ElideRight
        }
    }

    component SectionTitle: Label {
        Layout.topMargin: 12
        Layout.leftMargin: 16
        font.bold: true
        color: AppPalette.secondaryText
    }

    header: TopBar {
        leaveName: "groupInfo.close"
        leaveText: qsTr("Close")
        titleName: "groupInfo.title"
        title: info.texts.screenTitle
        onLeaveClicked: view.dismissed()
        BusyIndicator {
            objectName: "groupInfo.busy"
            visible: info.task.busy
            running: info.task.busy
            Layout.preferredWidth: 28
            Layout.preferredHeight: 28
        }
        ToolButton {
            objectName: "groupInfo.edit"
            visible: !info.task.busy && info.access.isAdmin
            text: qsTr("Edit")
            onClicked: editSheet.open()
        }
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        implicitWidth: 520
        implicitHeight: 620
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 6

            // Header.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 8
                PeerAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    kandroId: info.roomId
                    initial: info.texts.initial
                    tint: AppPalette.blue
                    size: 72
                    store: view.profileStore
                }
                Label {
                    objectName: "groupInfo.groupTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: info.texts.groupTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.bold: true
                    font.pixelSize: 20
                }
                Label {
                    objectName: "groupInfo.subtitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: info.texts.subtitle
                    font.pixelSize: 12
                    color: AppPalette.secondaryText
                }
                Label {
                    objectName: "groupInfo.description"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 4
                    visible: text.length > 0
                    text: info.texts.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "groupInfo.state"
                    Layout.alignment: Qt.AlignHCenter
                    visible: text.length > 0
                    text: info.texts.stateLine
                    font.pixelSize: 11
                    color: AppPalette.secondaryText
                }
            }

            // Settings.
            ColumnLayout {
                objectName: "groupInfo.settings"
                visible: info.access.hasRole
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                RowLayout {
                    SymbolImage {
                        objectName: "groupInfo.notifications.symbol"
                        Layout.leftMargin: 6
                        name: "bell"
                        pointSize: 13
                    }
                    Switch {
                        id: notify
                        objectName: "groupInfo.notifications"
                        text: qsTr("Notifications")
                        enabled: !info.task.busy
                        checked: info.settings.notificationsOn
                        // Shows the stored flag again: it moves once the group
                        // accepted the change.
                        onToggled: {
                            const wanted = checked;
                            checked = Qt.binding(() => info.settings.notificationsOn);
                            info.settings.setNotifications(wanted);
                        }
                    }
                }
                SymbolButton {
                    objectName: "groupInfo.wallpaper"
                    Layout.fillWidth: true
                    symbol: "photo.on.rectangle"
                    text: qsTr("Wallpaper")
                    onClicked: wallpaperSheet.open()
                }
                SymbolButton {
                    objectName: "groupInfo.add"
                    Layout.fillWidth: true
                    visible: info.access.canAddMembers
                    symbol: "person.badge.plus"
                    text: info.texts.addLabel
                    onClicked: addSheet.open()
                }
                SymbolButton {
                    objectName: "groupInfo.invite"
                    Layout.fillWidth: true
                    visible: info.access.canAddMembers
                    symbol: "link"
                    text: qsTr("Invitation Link")
                    onClicked: info.invite.fetch()
                }
            }

            // Who can add members (the owner of a group).
            RowLayout {
                visible: info.settings.showsAddBy
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 12
                SymbolImage {
                    objectName: "groupInfo.addBy.symbol"
                    name: "person.2.badge.gearshape"
                    pointSize: 13
                }
                Label {
                    Layout.fillWidth: true
                    text: qsTr("Who can add members")
                }
                ComboBox {
                    objectName: "groupInfo.addBy"
                    enabled: !info.task.busy
                    textRole: "label"
                    valueRole: "value"
                    model: [{label: qsTr("Admins"), value: "admins"},
                        {label: qsTr("All members"), value: "members"}]
                    currentIndex: info.settings.addBy === "members" ? 1 : 0
                    onActivated: index => {
                        const wanted = valueAt(index);
                        currentIndex = Qt.binding(() => info.settings.addBy === "members" ? 1 : 0);
                        info.settings.chooseAddBy(wanted);
                    }
                }
            }

            // Members.
            SectionTitle {
                visible: !info.members.membersHidden
                text: info.texts.membersHeader
            }
            ColumnLayout {
                objectName: "groupInfo.members"
                visible: !info.members.membersHidden
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    model: info.members
                    delegate: ListRow {
                        id: memberRow
                        required property string userId
                        required property string name
                        required property bool showsId
                        required property string initial
                        required property string roleLabel
                        objectName: "groupInfo.member." + userId
                        Accessible.name: name
                        Accessible.description: AccessibleIds.of(objectName)
                        Layout.fillWidth: true
                        onClicked: view.actionMember = userId
                        contentItem: MemberRowContent {
                            userId: memberRow.userId
                            name: memberRow.name
                            showsId: memberRow.showsId
                            initial: memberRow.initial
                            roleLabel: memberRow.roleLabel
                        }
                    }
                }
                BusyIndicator {
                    objectName: "groupInfo.membersLoading"
                    Layout.alignment: Qt.AlignHCenter
                    visible: info.members.loadingMembers
                    running: visible
                }
                Button {
                    objectName: "groupInfo.moreMembers"
                    Layout.leftMargin: 12
                    visible: !info.members.loadingMembers && info.members.hasMore
                    text: qsTr("Show More")
                    onClicked: info.members.loadMembers(false)
                }
            }

            // Leave, report, delete.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                Layout.topMargin: 12
                SymbolButton {
                    objectName: "groupInfo.leave"
                    Layout.fillWidth: true
                    symbol: "rectangle.portrait.and.arrow.right"
                    text: info.texts.leaveLabel
                    palette.buttonText: "red"
                    onClicked: leaveAlert.open()
                }
                ScreenLoader {
                    id: report
                    objectName: "groupInfo.report"
                    Layout.fillWidth: true
                    active: !info.access.isOwner && view.reportSurface !== null
                    Component.onCompleted: reload()
                    onActiveChanged: reload()
                    function reload() {
                        if (active)
                            load(reportRowScreen, {
                                vm: view.reportSurface,
                                target: "room",
                                room: info.roomId,
                                leaveAction: () => info.leaving.leave()
                            });
                    }
                    Component {
                        id: reportRowScreen
                        ReportRow {
                            vm: (parent as ScreenLoader).initial.vm
                            target: (parent as ScreenLoader).initial.target
                            room: (parent as ScreenLoader).initial.room
                            leaveAction: (parent as ScreenLoader).initial.leaveAction
                        }
                    }
                }
                SymbolButton {
                    objectName: "groupInfo.delete"
                    Layout.fillWidth: true
                    visible: info.access.isOwner
                    symbol: "trash"
                    text: info.texts.deleteLabel
                    palette.buttonText: "red"
                    onClicked: deleteAlert.open()
                }
            }

            Label {
                objectName: "groupInfo.error"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                visible: info.task.hasError
                text: info.task.errorText
                textFormat: Text.PlainText
                color: "red"
                wrapMode: Text.Wrap
            }
        }
    }

    // --- confirmations ---
    Dialog {
        id: transferAlert
        objectName: "groupInfo.transferAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        visible: view.confirmTransfer.length > 0
        title: qsTr("Transfer Ownership")
        onClosed: view.confirmTransfer = ""
        Label {
            objectName: "groupInfo.transferMessage"
            width: 360
            wrapMode: Text.Wrap
            text: info.memberActions.transferMessage(view.confirmTransfer)
        }
        footer: DialogButtonBox {
            Button {
                objectName: "groupInfo.transferCancel"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "groupInfo.transferConfirm"
                text: qsTr("Transfer")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    const member = view.confirmTransfer;
                    transferAlert.close();
                    info.memberActions.transferOwnership(member);
                }
            }
        }
    }

    Dialog {
        id: leaveAlert
        objectName: "groupInfo.leaveAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        title: info.texts.leaveLabel
        Label {
            width: 360
            wrapMode: Text.Wrap
            text: info.texts.leaveMessage
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "groupInfo.leaveConfirm"
                text: qsTr("Leave")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    leaveAlert.close();
                    info.leaving.leave();
                }
            }
        }
    }

    Dialog {
        id: deleteAlert
        objectName: "groupInfo.deleteAlert"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        width: 420
        title: info.texts.deleteLabel
        Label {
            width: 360
            wrapMode: Text.Wrap
            text: info.texts.deleteMessage
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "groupInfo.deleteConfirm"
                text: qsTr("Delete for Everyone")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: {
                    deleteAlert.close();
                    info.leaving.deleteGroup();
                }
            }
        }
    }

    // --- sheets ---
    InfoSheet {
        id: cardSheet
        objectName: "groupInfo.cardSheet"
        visible: view.actionMember.length > 0
        onClosed: view.actionMember = ""
        contentItem: GroupMemberCard {
            // Drawn again when the list, the roles or the contacts change.
            card: (info.memberActions.memberIds, info.access.hasRole, view.actionMember.length > 0)
                  ? info.memberActions.memberCard(view.actionMember) : ({})
            removeTitle: info.texts.removeTitle
            profileStore: view.profileStore
            onCloseRequested: view.actionMember = ""
            onMessageRequested: {
                const id = view.actionMember;
                view.actionMember = "";
                info.memberActions.messageMember(id);
            }
            onContactRequested: contactSheet.openFor(card)
            onMakeAdminRequested: {
                const id = view.actionMember;
                view.actionMember = "";
                info.memberActions.makeAdmin(id);
            }
            onRemoveAdminRequested: {
                const id = view.actionMember;
                view.actionMember = "";
                info.memberActions.removeAdmin(id);
            }
            onTransferRequested: {
                const id = view.actionMember;
                view.actionMember = "";
                view.confirmTransfer = id;
            }
            onRemoveRequested: {
                const id = view.actionMember;
                view.actionMember = "";
                info.memberActions.removeMember(id);
            }
        }
    }

    InfoSheet {
        id: contactSheet
        objectName: "groupInfo.contactSheet"
        property var forCard: ({})
        function openFor(card) {
            forCard = card;
            open();
        }
        onAboutToShow: contactLoader.active = true
        onClosed: {
            if (contactLoader.item)
                contactLoader.item.disappear();
            info.memberActions.reloadContacts();
            Qt.callLater(() => contactLoader.active = false);
        }
        contentItem: Loader {
            id: contactLoader
            active: false
            sourceComponent: Component {
                AddEditContactView {}
            }
            onLoaded: {
                item.appViewModel = view.appViewModel;
                item.chatViewModel = view.chatViewModel;
                if ((contactSheet.forCard.contactId || "").length > 0)
                    item.startEdit(contactSheet.forCard.contactId);
                else
                    item.startAdd(true, contactSheet.forCard.userId || "");
            }
            Connections {
                target: contactLoader.item
                ignoreUnknownSignals: true
                function onDismissed() {
                    contactSheet.close();
                }
            }
        }
    }

    InfoSheet {
        id: addSheet
        objectName: "groupInfo.addSheet"
        property var newMembers: []
        onClosed: newMembers = []
        contentItem: Page {
            padding: 0
            header: TopBar {
                leaveName: "groupInfo.add.cancel"
                leaveText: qsTr("Cancel")
                title: info.texts.addLabel
                onLeaveClicked: addSheet.close()
                ToolButton {
                    objectName: "groupInfo.add.confirm"
                    text: qsTr("Add")
                    enabled: addSheet.newMembers.length > 0
                    onClicked: {
                        const ids = addSheet.newMembers;
                        addSheet.close();
                        info.memberActions.addMembers(ids);
                    }
                }
            }
            Loader {
                anchors.fill: parent
                active: addSheet.visible
                sourceComponent: ScrollView {
                    id: addScroller
                    contentWidth: availableWidth
                    GroupMemberPicker {
                        width: addScroller.availableWidth
                        appViewModel: view.appViewModel
                        chatViewModel: view.chatViewModel
                        selected: addSheet.newMembers
                        excluded: Array.from(info.memberActions.memberIds).concat(
                                      view.chatViewModel ? [view.chatViewModel.session.selfId] : [])
                        limit: 100
                        onSelectedEdited: ids => addSheet.newMembers = ids
                    }
                }
            }
        }
    }

    InfoSheet {
        id: ownerSheet
        objectName: "groupInfo.ownerSheet"
        visible: info.leaving.pickSuccessor
        onClosed: info.leaving.pickSuccessor = false
        contentItem: Page {
            padding: 0
            header: TopBar {
                leaveName: "groupInfo.owner.cancel"
                leaveText: qsTr("Cancel")
                title: qsTr("New Owner")
                onLeaveClicked: info.leaving.pickSuccessor = false
            }
            ScrollView {
                id: ownerScroller
                anchors.fill: parent
                contentWidth: availableWidth
                ColumnLayout {
                    width: ownerScroller.availableWidth
                    spacing: 0
                    Repeater {
                        model: info.members
                        delegate: ListRow {
                            id: candidate
                            required property string userId
                            required property string name
                            required property bool showsId
                            required property string initial
                            required property string roleLabel
                            objectName: "groupInfo.candidate." + userId
                            Layout.fillWidth: true
                            visible: !view.chatViewModel || userId !== view.chatViewModel.session.selfId
                            onClicked: info.leaving.chooseNewOwner(userId)
                            contentItem: MemberRowContent {
                                userId: candidate.userId
                                name: candidate.name
                                showsId: candidate.showsId
                                initial: candidate.initial
                                roleLabel: candidate.roleLabel
                            }
                        }
                    }
                    Button {
                        objectName: "groupInfo.owner.more"
                        Layout.leftMargin: 12
                        visible: info.members.hasMore
                        text: qsTr("Show More")
                        onClicked: info.members.loadMembers(false)
                    }
                    Label {
                        objectName: "groupInfo.owner.footer"
                        Layout.fillWidth: true
                        Layout.margins: 16
                        wrapMode: Text.Wrap
                        text: qsTr("Choose who becomes the owner when you leave.")
                        font.pixelSize: 12
                        color: AppPalette.secondaryText
                    }
                }
            }
        }
    }

    InfoSheet {
        id: inviteSheet
        objectName: "groupInfo.inviteSheet"
        visible: info.invite.link.length > 0
        onClosed: info.invite.close()
        contentItem: Loader {
            active: inviteSheet.visible
            sourceComponent: GroupInviteView {
                appViewModel: view.appViewModel
                roomId: info.roomId
                initialLink: info.invite.link
                initialKeyed: info.invite.keyed
                mayReplace: info.access.isAdmin
                onDismissed: inviteSheet.close()
            }
        }
    }

    InfoSheet {
        id: editSheet
        objectName: "groupInfo.editSheet"
        contentItem: Loader {
            active: editSheet.visible
            sourceComponent: GroupEditView {
                appViewModel: view.appViewModel
                chatViewModel: view.chatViewModel
                chatId: view.chatId
                onDismissed: editSheet.close()
            }
        }
    }

    InfoSheet {
        id: wallpaperSheet
        objectName: "groupInfo.wallpaperSheet"
        contentItem: Page {
            padding: 0
            header: TopBar {
                leaveName: "groupInfo.wallpaper.close"
                leaveText: qsTr("Close")
                titleName: "groupInfo.wallpaper.title"
                title: wallpaperPicker.title
                onLeaveClicked: wallpaperSheet.close()
            }
            // Stored under the chat key the chat screen reads (the chat's
            // UUID in upper case); the chat screen is told of every pick.
            ChatWallpaperPicker {
                id: wallpaperPicker
                anchors.fill: parent
                chat: view.chatId.toUpperCase()
                onCurrentChanged: view.wallpaperChosen()
            }
        }
    }
}
