import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.App

// The pending consent: a server consent to accept or decline, or the Apple Health release.
Page {
    id: prompt

    readonly property RootViewModel root: AppEnvironment.shell.root

    implicitWidth: 390
    implicitHeight: 600
    title: prompt.root.promptNavigationTitle
    background: Rectangle { color: AppColors.cardSurface }
    header: Label {
        text: prompt.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        topPadding: 14
        bottomPadding: 10
        color: AppColors.primaryText
        font.pixelSize: Typography.headline
        font.weight: Font.DemiBold
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 20

        SymbolIcon {
            glyph: prompt.root.promptGlyph
            color: AppColors.accentGreen
            font.pixelSize: 34
        }
        Label {
            Layout.fillWidth: true
            text: prompt.root.promptTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.primaryText
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            Layout.fillWidth: true
            text: prompt.root.promptDetail
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.body
        }
        Label {
            Layout.fillWidth: true
            text: prompt.root.promptNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.caption
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            visible: !prompt.root.promptIsHealthKit
            Button {
                Layout.fillWidth: true
                text: "Ablehnen"
                onClicked: prompt.root.decide(false)
            }
            Button {
                Layout.fillWidth: true
                highlighted: true
                text: "Zustimmen"
                onClicked: prompt.root.decide(true)
            }
        }
        Button {
            Layout.fillWidth: true
            visible: prompt.root.promptIsHealthKit
            highlighted: true
            text: "Weiter"
            Accessible.description: prompt.root.continueHint
            onClicked: prompt.root.decide(true)
        }
    }
}
