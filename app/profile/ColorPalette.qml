pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kandro.Account
import Kandro.Ui

// "Choose Color": the eight avatar colours (a tap reports one through
// `picked`) and a colour well for any other colour (hue, saturation and
// brightness, starting from white each time), whose every change is reported
// through `custom` as upper-case "#RRGGBB". The chosen swatch, when
// `selected` is exactly its text, carries a check.
ColumnLayout {
    id: colorPalette

    property string selected
    readonly property var colors: ["#0A84FF", "#30D158", "#FF9F0A", "#FF453A",
        "#BF5AF2", "#FF375F", "#64D2FF", "#8E8E93"]

    signal picked(string color)
    signal custom(string color)

    objectName: "profile.palette"
    spacing: 16

    Label {
        Layout.alignment: Qt.AlignHCenter
        text: qsTr("Choose Color")
        font.bold: true
    }
    GridLayout {
        Layout.alignment: Qt.AlignHCenter
        columns: 4
        rowSpacing: 14
        columnSpacing: 14
        Repeater {
            model: colorPalette.colors
            AbstractButton {
                id: swatch
                required property string modelData
                required property int index
                objectName: "profile.palette.swatch" + index
                implicitWidth: 44
                implicitHeight: 44
                Accessible.name: modelData
                onClicked: colorPalette.picked(modelData)
                contentItem: Rectangle {
                    radius: width / 2
                    color: AppPalette.colorFromHex(swatch.modelData) || "grey"
                    SymbolImage {
                        objectName: "profile.palette.check"
                        anchors.centerIn: parent
                        visible: colorPalette.selected === swatch.modelData
                        name: "checkmark"
                        color: "white"
                    }
                }
            }
        }
    }
    RowLayout {
        objectName: "profile.palette.well"
        Layout.alignment: Qt.AlignHCenter
        Accessible.name: qsTr("Choose Color")
        spacing: 8
        Rectangle {
            objectName: "profile.palette.wellColor"
            implicitWidth: 28
            implicitHeight: 28
            radius: 6
            border.width: 1
            border.color: AppPalette.gray4
            color: Qt.hsva(hue.value, saturation.value, brightness.value, 1)
        }
        ColumnLayout {
            spacing: 0
            Slider {
                id: hue
                objectName: "profile.palette.hue"
                from: 0
                to: 1
                onMoved: colorPalette.reportCustom(Qt.hsva(value, saturation.value, brightness.value, 1))
            }
            Slider {
                id: saturation
                objectName: "profile.palette.saturation"
                from: 0
                to: 1
                value: 0
                onMoved: colorPalette.reportCustom(Qt.hsva(hue.value, value, brightness.value, 1))
            }
            Slider {
                id: brightness
                objectName: "profile.palette.brightness"
                from: 0
                to: 1
                value: 1
                onMoved: colorPalette.reportCustom(Qt.hsva(hue.value, saturation.value, value, 1))
            }
        }
    }

    function reportCustom(colour) {
        const text = AppPalette.hexString(colour);
        if (text !== "")
            custom(text);
    }
}
