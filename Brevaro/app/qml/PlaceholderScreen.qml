import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.App

// A screen whose feature comes later: its title and a plain note.
Item {
    id: placeholder

    required property string title

    implicitWidth: 390
    implicitHeight: 600

    Column {
        anchors.centerIn: parent
        width: Math.min(placeholder.width - 48, 520)
        spacing: 10

        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.primaryText
            font.pixelSize: 22
            font.bold: true
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: ScreenCatalog.placeholderText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.secondaryText
            font.pixelSize: Typography.body
        }
    }
}
