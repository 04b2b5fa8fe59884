pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Brevaro.Ui
import Brevaro.HealthKitUi
import Brevaro.Dashboard

// The outside services: data flow, one card per connector with its actions, the limits.
Item {
    id: section

    required property ConnectorsViewModel model

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth
        // As much room below the last card as above the first.
        contentHeight: content.implicitHeight + 2 * content.y

        Column {
            id: content
            x: 16
            y: 8
            width: scroll.availableWidth - 32
            spacing: 12

            HealthCard {
                width: content.width
                title: "Datenfluss"
                Repeater {
                    model: section.model.flowRows
                    delegate: FlowRow {
                        width: content.width - 32
                    }
                }
            }

            HealthCard {
                objectName: "appleHealthCard"
                width: content.width
                title: "Apple Health"
                HealthKitAuthorizationContent {
                    width: parent.width
                    model: section.model.healthKit
                }
            }

            Repeater {
                model: section.model.cards
                delegate: HealthCard {
                    id: card
                    required property string name
                    required property string displayName
                    required property string symbol
                    required property string statusCode
                    required property string detail
                    required property string lastSync
                    required property string action
                    required property string note
                    width: content.width

                    Item {
                        id: titleLine
                        width: parent.width
                        height: Math.max(titleRow.implicitHeight, pill.implicitHeight)
                        Row {
                            id: titleRow
                            spacing: 6
                            SymbolText { id: cardSymbol; name: card.symbol }
                            // Wraps beside the status rather than running under it.
                            Label {
                                width: Math.min(implicitWidth, titleLine.width - cardSymbol.width - titleRow.spacing - pill.width - 8)
                                wrapMode: Text.Wrap
                                text: card.displayName
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.headline
                                font.weight: Font.DemiBold
                            }
                        }
                        StatusPill {
                            id: pill
                            anchors.right: parent.right
                            code: card.statusCode
                        }
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: card.detail
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadline
                        color: AppColors.secondaryText
                    }
                    Label {
                        visible: text.length > 0
                        text: card.lastSync
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: AppColors.secondaryText
                    }
                    Row {
                        visible: card.action === "demo"
                        spacing: 4
                        SymbolText { name: "lock.fill"; color: AppColors.secondaryText; font.pixelSize: Typography.caption }
                        Label {
                            text: "Demo-Vorschau · schreibgeschützt"
                            font.pixelSize: Typography.caption
                            color: AppColors.secondaryText
                        }
                    }
                    Row {
                        visible: card.action === "sync"
                        spacing: 8
                        Button {
                            text: "Alle Daten abrufen"
                            highlighted: true
                            onClicked: section.model.syncService(card.name)
                        }
                        Button {
                            text: "Trennen"
                            onClicked: section.model.disconnectService(card.name)
                        }
                    }
                    Button {
                        visible: card.action === "garmin"
                        text: "Garmin Connect verbinden"
                        highlighted: true
                        onClicked: section.model.openGarminLogin()
                    }
                    Button {
                        visible: card.action === "connect"
                        text: "Sicher verbinden"
                        highlighted: true
                        onClicked: section.model.connectService(card.name)
                    }
                    Button {
                        visible: card.action === "info"
                        text: "Offizielle Informationen öffnen"
                        onClicked: section.model.openInformation(card.name)
                    }
                    Label {
                        width: parent.width
                        visible: text.length > 0
                        wrapMode: Text.Wrap
                        text: card.note
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption
                        color: AppColors.secondaryText
                    }
                }
            }

            HealthCard {
                width: content.width
                title: "Architekturgrenzen"
                Repeater {
                    model: section.model.limits
                    delegate: Row {
                        id: limit
                        required property string symbol
                        required property string text
                        spacing: 8
                        SymbolText {
                            name: limit.symbol
                            color: AppColors.secondaryText
                            font.pixelSize: Typography.caption
                        }
                        Label {
                            width: content.width - 64
                            wrapMode: Text.Wrap
                            text: limit.text
                            font.pixelSize: Typography.caption
                            color: AppColors.secondaryText
                        }
                    }
                }
            }
        }
    }

    GarminLoginSheet {
        anchors.fill: parent
        model: section.model
    }
}
