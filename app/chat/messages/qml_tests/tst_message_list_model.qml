import QtQuick
import QtTest
import Kandro.Messages

Item {
    id: host

    MessageListModel {
        id: model
    }

    ListView {
        id: list
        model: model
        delegate: Item {
            required property string rowId
            required property var message
        }
    }

    TestCase {
        name: "MessageListModel"

        function test_usable_from_qml() {
            compare(model.count, 0)
            compare(list.count, 0)
            compare(model.chatId, "")
            model.atEnd = true
            verify(model.atEnd)
            model.loadOlder()
            model.reload()
            compare(model.rowOf("not a row"), -1)
            compare(model.loadingOlder, false)
        }
    }
}
