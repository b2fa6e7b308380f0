pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Kandro.Video
import Kandro.Account
import Kandro.Diagnostics
import Kandro.Ui

// The diagnostics screen: the permissions, a microphone test (record a few
// seconds, play them back raw or through Opus as a call would) and a camera
// preview.
Page {
    id: view

    readonly property color green: "#34C759"
    readonly property color grey: "#636366"
    readonly property color orange: "#FF9500"
    readonly property QtObject recorder: diag.recorder
    readonly property QtObject player: diag.player
    readonly property QtObject camera: diag.camera
    readonly property bool opus: diag.encodingMode === 1

    objectName: "diagnosticView"
    title: qsTr("Diagnostics")

    DiagnosticViewModel {
        id: diag
        camera: DiagnosticServices.camera
    }

    Component.onCompleted: diag.appear()
    Component.onDestruction: diag.disappear()

    component StopLabelButton: DiagButton {
        symbol: "stop.circle.fill"
        bold: true
        tint: view.grey
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: Math.min(640, parent.width - 32)
            x: (parent.width - width) / 2
            spacing: 24

            Item { Layout.preferredHeight: 0 }

            // Header with the encoding mode.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: qsTr("Diagnostics — Test audio & camera before a call")
                    font.pointSize: 16
                    font.bold: true
                }
                RowLayout {
                    spacing: 8
                    SymbolImage { name: "info.circle.fill"; color: AppPalette.blue; pointSize: 10 }
                    Label {
                        objectName: "diagnostics.modeHint"
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        font.pointSize: 9
                        text: view.opus
                              ? qsTr("Full pipeline: mic → encode (Opus) → decode → speaker, same as a real call.")
                              : qsTr("Raw PCM — tests microphone only (no Opus encoding/decoding).")
                    }
                }
                RowLayout {
                    spacing: 8
                    Label { text: qsTr("Encoding mode") }
                    // Two segments; the chosen one is filled.
                    Row {
                        objectName: "diagnostics.mode"
                        spacing: 0
                        Repeater {
                            model: [qsTr("Raw PCM"), qsTr("Opus encoded")]
                            DiagButton {
                                required property string modelData
                                required property int index
                                text: modelData
                                small: true
                                prominent: diag.encodingMode === index
                                onClicked: diag.encodingMode = index
                            }
                        }
                    }
                }
            }

            // Permissions.
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8
                RowLayout {
                    spacing: 6
                    SymbolImage { name: "lock.shield"; pointSize: 12; color: AppPalette.dark ? "white" : "black" }
                    Label { text: qsTr("Permissions"); font.bold: true; font.pointSize: 12 }
                }
                Label {
                    objectName: "diagnostics.permissions"
                    text: diag.permissionLine
                    font.pointSize: 9
                }
                RowLayout {
                    DiagButton {
                        text: qsTr("Request all permissions")
                        prominent: true
                        onClicked: diag.requestAllPermissions()
                    }
                    DiagButton {
                        text: qsTr("Open Settings")
                        onClicked: diag.openSettings()
                    }
                }
            }

            // Microphone test.
            SectionCard {
                objectName: "diagnostics.microphoneCard"
                Layout.fillWidth: true
                Layout.topMargin: 8
                title: "Microphone Test"
                icon: "mic.fill"

                Label {
                    objectName: "diagnostics.micStatus"
                    Layout.alignment: Qt.AlignHCenter
                    text: diag.microphoneStatusText
                    font.family: "monospace"
                    font.pointSize: 10
                    color: {
                        switch (diag.microphoneStatusColor) {
                        case "red": return AppPalette.red;
                        case "blue": return AppPalette.blue;
                        case "orange": return view.orange;
                        default: return AppPalette.dark ? "white" : "black";
                        }
                    }
                }
                LiveWaveform {
                    visible: view.recorder.isRecording
                    Layout.fillWidth: true
                    levels: view.recorder.liveLevels
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    DiagButton {
                        objectName: "diagnostics.record"
                        visible: !view.recorder.isRecording && !view.player.isPlaying
                        text: qsTr("Record")
                        symbol: "record.circle.fill"
                        bold: true
                        prominent: true
                        tint: AppPalette.red
                        onClicked: diag.record()
                    }
                    StopLabelButton {
                        objectName: "diagnostics.stopRecording"
                        visible: view.recorder.isRecording
                        text: qsTr("Stop")
                        onClicked: diag.stopRecording()
                    }
                    Item { Layout.fillWidth: true }
                    DiagButton {
                        objectName: "diagnostics.play"
                        visible: diag.hasRecording && !view.player.isPlaying
                        text: qsTr("Play")
                        symbol: "play.circle.fill"
                        bold: true
                        prominent: true
                        tint: view.opus ? view.green : AppPalette.blue
                        onClicked: diag.play()
                    }
                    StopLabelButton {
                        objectName: "diagnostics.stopPlayback"
                        visible: view.player.isPlaying
                        text: qsTr("Stop")
                        onClicked: diag.stopPlayback()
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        visible: view.recorder.hasStatusMessage
                        spacing: 4
                        SymbolImage {
                            name: "checkmark.circle.fill"
                            pointSize: 10
                            color: view.recorder.statusMessage.startsWith("ERROR")
                                   ? AppPalette.red : Qt.rgba(0, 0.48, 1, 0.8)
                        }
                        Label {
                            objectName: "diagnostics.recorderStatus"
                            Layout.fillWidth: true
                            text: view.recorder.statusMessage
                            font.family: "monospace"
                            font.pointSize: 9
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                    RowLayout {
                        visible: view.player.hasPlaybackStatus
                        spacing: 4
                        SymbolImage { name: "speaker.fill"; pointSize: 10; color: Qt.rgba(0.2, 0.78, 0.35, 0.8) }
                        Label {
                            objectName: "diagnostics.playerStatus"
                            Layout.fillWidth: true
                            text: view.player.playbackStatus
                            font.family: "monospace"
                            font.pointSize: 9
                            wrapMode: Text.WrapAnywhere
                        }
                    }
                }
            }

            // Camera test.
            SectionCard {
                objectName: "diagnostics.cameraCard"
                Layout.fillWidth: true
                Layout.topMargin: 8
                title: "Camera Test"
                icon: "camera.fill"

                Item {
                    Layout.fillWidth: true
                    Layout.preferredHeight: width * 3 / 4

                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        visible: !view.camera.isRunning
                        color: Qt.rgba(0.5, 0.5, 0.5, 0.15)
                        ColumnLayout {
                            anchors.centerIn: parent
                            spacing: 8
                            SymbolImage {
                                Layout.alignment: Qt.AlignHCenter
                                name: "camera.on.rectangle"
                                pointSize: 28
                                color: AppPalette.secondaryText
                            }
                            Label {
                                text: qsTr("Camera preview will appear here")
                                font.pointSize: 9
                                color: AppPalette.secondaryText
                            }
                        }
                    }
                    VideoPicture {
                        id: videoOutput
                        objectName: "diagnostics.preview"
                        anchors.fill: parent
                        visible: view.camera.isRunning
                        fillMode: VideoPicture.PreserveAspectCrop
                        // The front camera shows a mirror image, as a mirror would.
                        transform: Scale {
                            origin.x: videoOutput.width / 2
                            xScale: view.camera.position === 2 ? -1 : 1
                        }
                        Component.onCompleted: view.camera.attachVideoOutput(videoOutput)
                    }
                    DiagButton {
                        objectName: "diagnostics.switchCamera"
                        visible: view.camera.isRunning
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 8
                        symbol: "arrow.triangle.2.circlepath"
                        small: true
                        onClicked: view.camera.switchCamera()
                    }
                }
                Label {
                    objectName: "diagnostics.cameraRotation"
                    visible: view.camera.isRunning
                    text: view.camera.cameraReadout
                    font.pointSize: 9
                    color: AppPalette.secondaryText
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    DiagButton {
                        objectName: "diagnostics.startCamera"
                        visible: !view.camera.isRunning
                        text: qsTr("Start Camera")
                        symbol: "camera.fill"
                        bold: true
                        prominent: true
                        tint: view.green
                        onClicked: view.camera.start()
                    }
                    StopLabelButton {
                        objectName: "diagnostics.stopCamera"
                        visible: view.camera.isRunning
                        text: qsTr("Stop Camera")
                        onClicked: view.camera.stop()
                    }
                    Item { Layout.fillWidth: true }
                    Label {
                        objectName: "diagnostics.cameraError"
                        visible: view.camera.previewError.length > 0
                        Layout.maximumWidth: 360
                        wrapMode: Text.WordWrap
                        text: view.camera.previewError
                        font.pointSize: 9
                        color: AppPalette.red
                    }
                }
            }

            Item { Layout.preferredHeight: 16 }
        }
    }
}
