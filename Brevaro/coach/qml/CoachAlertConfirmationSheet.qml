import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.Coach

// The form that confirms one alert, with an optional note of what the user did about it.
Rectangle {
    id: form

    required property CoachAlertConfirmationSheetModel sheet

    radius: 16
    color: AppColors.pageBackground
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 16
        y: 16
        width: form.width - 32
        spacing: 14

        // The sheet's own bar: the screen's bars give way while it shows.
        ToolBar {
            width: column.width
            background: null
            Item {
                anchors.fill: parent
                implicitHeight: Math.max(cancelButton.implicitHeight, sheetTitle.implicitHeight)
                Button {
                    id: cancelButton
                    objectName: "cancelButton"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    text: form.sheet.cancelText
                    onClicked: form.sheet.cancel()
                }
                Label {
                    id: sheetTitle
                    anchors.left: cancelButton.right
                    anchors.right: confirmButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignHCenter
                    // Between the two buttons of a phone-wide sheet the title takes a second line
                    // before it is cut.
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: form.sheet.navigationTitle
                    textFormat: Text.PlainText
                    color: AppColors.primaryText
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Button {
                    id: confirmButton
                    objectName: "confirmButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    enabled: form.sheet.confirmEnabled
                    text: form.sheet.confirmText
                    font.weight: Font.DemiBold
                    onClicked: form.sheet.confirm()
                }
            }
        }

        HealthCard {
            width: column.width
            title: form.sheet.alertHeader
            Label {
                width: column.width - 32
                text: form.sheet.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.primaryText
                font.pixelSize: Typography.headline
                font.weight: Font.DemiBold
            }
            Label {
                visible: text.length > 0
                width: column.width - 32
                text: form.sheet.observedValue
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.primaryText
                font.pixelSize: Typography.body
            }
            Label {
                visible: text.length > 0
                width: column.width - 32
                text: form.sheet.observedText
                textFormat: Text.PlainText
                color: AppColors.primaryText
                font.pixelSize: Typography.caption
            }
            Label {
                width: column.width - 32
                text: form.sheet.nextStep
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.primaryText
                font.pixelSize: Typography.subheadline
            }
        }

        HealthCard {
            width: column.width
            title: form.sheet.remediationHeader
            FormTextArea {
                objectName: "remediationEditor"
                width: column.width - 32
                height: Math.max(120, implicitHeight)
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                text: form.sheet.remediationText
                onTextChanged: form.sheet.remediationText = text
            }
            Label {
                width: column.width - 32
                text: form.sheet.hint
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: AppColors.secondaryText
                font.pixelSize: Typography.caption
            }
        }
    }
}
