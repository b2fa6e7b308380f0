import QtQml
import Kandro.ChatList
import Kandro.Groups

// The screens the chats column makes when they are shown: the full chat list
// and the new-chat, new-group and join sheets. They are made here, not in the
// column: the column's components are bound to its file, and a Loader of
// Qt 6.4 cannot make a bound component.
QtObject {
    readonly property Component chatList: Component {
        ChatListView {}
    }
    readonly property Component newChat: Component {
        NewChatView {}
    }
    readonly property Component newGroup: Component {
        NewGroupView {}
    }
    readonly property Component joinGroup: Component {
        JoinGroupView {}
    }
}
