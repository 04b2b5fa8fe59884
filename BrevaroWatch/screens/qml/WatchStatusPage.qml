pragma ComponentBehavior: Bound
import QtQuick
import Brevaro.Watch
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// Page 0: header with refresh, fitness card, the first six metrics, the first alert, connection.
Flickable {
    id: root

    required property WatchRootViewModel model

    implicitWidth: 208
    implicitHeight: 248
    contentHeight: column.implicitHeight + 8
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

    ColumnLayout {
        id: column
        x: 4
        y: 4
        // Room for the scroll bar on the right.
        width: root.width - 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 1
                Label { text: "Brevaro"; font.bold: true; font.pixelSize: 15; textFormat: Text.PlainText }
                Label {
                    text: root.model.subtitle
                    font.pixelSize: 11
                    color: "#8e8e93"
                    textFormat: Text.PlainText
                }
            }
            Item { Layout.fillWidth: true }
            // Stays while a refresh waits for the phone, showing that it runs, and can be tapped again.
            ToolButton {
                objectName: "refreshButton"
                Accessible.name: "Aktualisieren"
                contentItem: Item {
                    implicitWidth: 22
                    implicitHeight: 22
                    BusyIndicator {
                        anchors.fill: parent
                        visible: root.model.refreshing
                        running: visible
                    }
                    SymbolIcon {
                        anchors.centerIn: parent
                        visible: !root.model.refreshing
                        glyph: Symbols.glyph("arrow.clockwise")
                        color: "#34c759"
                    }
                }
                onClicked: {
                    root.model.refresh()
                    // Not waiting for the phone: the answer is the connection line at the end
                    // ("Aktualisierung ans iPhone vorgemerkt"), brought into view.
                    if (!root.model.refreshing)
                        root.contentY = Math.max(0, root.contentHeight - root.height)
                }
            }
        }

        Rectangle {
            visible: root.model.showsFitness
            Layout.fillWidth: true
            implicitHeight: fitness.implicitHeight + 20
            radius: 14
            color: Qt.rgba(0.2, 0.78, 0.35, 0.12)
            RowLayout {
                id: fitness
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                SymbolIcon { glyph: Symbols.glyph("heart.circle.fill"); color: "#34c759"; font.pixelSize: 22 }
                ColumnLayout {
                    spacing: 0
                    Label { text: "Fitness Score"; font.pixelSize: 11; color: "#8e8e93" }
                    Label { text: root.model.fitnessScore; font.pixelSize: 22; font.bold: true; textFormat: Text.PlainText }
                }
                Item { Layout.fillWidth: true }
                ColumnLayout {
                    visible: root.model.showsFitnessAge
                    spacing: 0
                    Label { Layout.alignment: Qt.AlignRight; text: "Fitnessalter"; font.pixelSize: 11; color: "#8e8e93" }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: root.model.fitnessAge
                        font.pixelSize: 15
                        font.bold: true
                        textFormat: Text.PlainText
                    }
                }
            }
        }

        Repeater {
            model: root.model.metrics
            delegate: RowLayout {
                id: metric
                required property string glyph
                required property string label
                required property string value
                Layout.fillWidth: true
                SymbolIcon {
                    Layout.preferredWidth: 22
                    horizontalAlignment: Text.AlignHCenter
                    glyph: metric.glyph
                    color: "#34c759"
                }
                // A long label gives way to the value, which keeps its one line: it is drawn smaller,
                // and wraps between words only at the smallest size, never inside a word
                // ("Herzfrequenzvariabilität").
                Label {
                    Layout.fillWidth: true
                    text: metric.label
                    font.pixelSize: 12
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 8
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                }
                Label {
                    text: metric.value
                    font.pixelSize: 12
                    font.bold: true
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
            }
        }

        Rectangle {
            visible: root.model.showsAlert
            Layout.fillWidth: true
            implicitHeight: alert.implicitHeight + 18
            radius: 12
            color: Qt.rgba(1, 0.58, 0, 0.12)
            ColumnLayout {
                id: alert
                anchors.fill: parent
                anchors.margins: 9
                spacing: 4
                RowLayout {
                    SymbolIcon {
                        glyph: Symbols.glyph("exclamationmark.triangle.fill")
                        color: root.model.alertColor
                        font.pixelSize: 13
                    }
                    Label {
                        Layout.fillWidth: true
                        text: root.model.alertTitle
                        color: root.model.alertColor
                        font.pixelSize: 12
                        font.bold: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: root.model.alertNextStep
                    font.pixelSize: 11
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }

        Label {
            objectName: "connectionLine"
            Layout.fillWidth: true
            text: root.model.connectionText
            font.pixelSize: 11
            color: "#8e8e93"
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
