pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Profile

// "Einwilligungen": each consent the server keeps, to accept or decline at once.
HealthCard {
    id: card
    required property ConsentsSectionModel section
    title: "Einwilligungen"
    Repeater {
        model: card.section.consents
        delegate: ColumnLayout {
            id: consent
            required property string kind
            required property string title
            required property string detail
            required property string state
            required property string note
            width: parent ? parent.width : 0
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: consent.title
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Typography.subheadline
                    font.weight: Font.DemiBold
                    color: AppColors.primaryText
                }
                CaptionText { text: consent.state }
            }
            CaptionText {
                Layout.fillWidth: true
                text: consent.detail
            }
            RowLayout {
                enabled: !card.section.isDemoSession
                TintedButton {
                    text: "Ablehnen"
                    tint: AppColors.urgentRed
                    onClicked: card.section.decideConsent(consent.kind, false)
                }
                Button {
                    text: "Zustimmen"
                    highlighted: true
                    onClicked: card.section.decideConsent(consent.kind, true)
                }
            }
            CaptionText {
                Layout.fillWidth: true
                visible: text.length > 0
                text: consent.note
            }
        }
    }
}
