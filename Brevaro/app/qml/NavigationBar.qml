import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui

// The header of a screen: its title, and on a pushed screen a back control named after the screen below.
ToolBar {
    id: bar

    required property string title
    required property string backTitle

    signal back()

    readonly property bool shortBack: 2 * (backMetrics.advanceWidth + backButton.leftPadding + backButton.rightPadding)
                                      + titleLabel.implicitWidth + 16 > width

    TextMetrics {
        id: backMetrics
        font: backButton.font
        text: "‹ " + bar.backTitle
    }

    background: Rectangle {
        color: AppColors.cardSurface
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppColors.cardOutline
        }
    }
    // A child rather than the content item: the title's width depends on the back control's.
    Item {
        anchors.fill: parent
        implicitHeight: 44
        ToolButton {
            id: backButton
            objectName: "back"
            visible: bar.backTitle !== ""
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // A long name below leaves too little room for the title: then just "Zurück". A "&"
            // in the name is shown, not taken as a shortcut mark.
            text: "‹ " + (bar.shortBack ? "Zurück" : bar.backTitle.replace(/&/g, "&&"))
            Accessible.name: "Zurück zu " + bar.backTitle
            palette.buttonText: AppColors.accentGreen
            font.pixelSize: Typography.body
            onClicked: bar.back()
        }
        Label {
            id: titleLabel
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * backButton.width - 16)
            elide: Text.ElideRight
            text: bar.title
            textFormat: Text.PlainText
            color: AppColors.primaryText
            font.pixelSize: Typography.headline
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
        }
    }
}
