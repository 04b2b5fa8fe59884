pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Brevaro.Ui
import Brevaro.Nutrition

// "Mahlzeit erfassen": the form over the dimmed nutrition screen. Abbrechen and a successful
// save close it; a failed save leaves everything as typed.
Item {
    id: root

    required property NutritionEntrySheetModel sheet

    Keys.onEscapePressed: root.sheet.cancel()
    Component.onCompleted: root.forceActiveFocus()

    SheetBackdrop {}

    Rectangle {
        id: panel
        y: 24
        width: root.width
        height: root.height - 24
        radius: 14
        color: AppColors.pageBackground

        // The sheet's own bar: the screen's bars give way while it shows.
        ToolBar {
            id: toolbar
            x: 8
            y: 6
            width: panel.width - 16
            background: null
            contentItem: RowLayout {
                Button {
                    objectName: "cancelEntry"
                    text: "Abbrechen"
                    flat: true
                    onClicked: root.sheet.cancel()
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    // Between the two buttons the title wraps rather than running under them.
                    wrapMode: Text.Wrap
                    text: "Mahlzeit erfassen"
                    textFormat: Text.PlainText
                    color: AppColors.primaryText
                    font.pixelSize: Typography.headline
                    font.weight: Font.DemiBold
                }
                Button {
                    objectName: "saveEntry"
                    text: "Speichern"
                    flat: true
                    font.weight: Font.DemiBold
                    enabled: root.sheet.canSave
                    onClicked: root.sheet.save()
                }
            }
        }

        Flickable {
            id: form
            anchors.fill: parent
            anchors.topMargin: toolbar.y + toolbar.height + 6
            contentWidth: width
            contentHeight: sections.implicitHeight + 32
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: sections
                x: 16
                width: form.width - 32
                spacing: 8

                CaptionText { text: "MAHLZEIT" }
                HealthCard {
                    width: sections.width
                    TextField {
                        objectName: "foodName"
                        width: parent.width
                        placeholderText: "Lebensmittel"
                        text: root.sheet.foodName
                        onTextEdited: root.sheet.foodName = text
                    }
                    RowLayout {
                        width: parent.width
                        Label {
                            Layout.fillWidth: true
                            text: "Mahlzeit"
                            textFormat: Text.PlainText
                            color: AppColors.primaryText
                            font.pixelSize: Typography.body
                        }
                        ComboBox {
                            // As wide as its longest choice, so that neither the box nor its list cuts one.
                            implicitContentWidthPolicy: ComboBox.WidestText
                            model: root.sheet.mealOptions
                            textRole: "label"
                            valueRole: "code"
                            currentIndex: root.sheet.mealIndex
                            Accessible.name: "Mahlzeit"
                            onActivated: root.sheet.meal = currentValue
                        }
                    }
                    RowLayout {
                        width: parent.width
                        Label {
                            Layout.fillWidth: true
                            text: "Zeitpunkt"
                            textFormat: Text.PlainText
                            color: AppColors.primaryText
                            font.pixelSize: Typography.body
                        }
                        DateTimePicker {
                            picker: root.sheet.loggedAt
                        }
                    }
                    NutritionNumberRow { width: parent.width; title: "Menge"; unit: "g"; input: root.sheet.quantity }
                }

                CaptionText { text: "ENERGIE & MAKROS" }
                HealthCard {
                    width: sections.width
                    NutritionNumberRow { width: parent.width; title: "Kalorien"; unit: "kcal"; input: root.sheet.calories }
                    NutritionNumberRow { width: parent.width; title: "Protein"; unit: "g"; input: root.sheet.protein }
                    NutritionNumberRow { width: parent.width; title: "Kohlenhydrate"; unit: "g"; input: root.sheet.carbs }
                    NutritionNumberRow { width: parent.width; title: "Fett"; unit: "g"; input: root.sheet.fat }
                    NutritionNumberRow { width: parent.width; title: "Ballaststoffe"; unit: "g"; input: root.sheet.fiber }
                }

                CaptionText { text: "OPTIONALE MIKRONÄHRSTOFFE" }
                HealthCard {
                    width: sections.width
                    NutritionNumberRow { width: parent.width; title: "Vitamin D"; unit: "µg"; input: root.sheet.vitaminD }
                    NutritionNumberRow { width: parent.width; title: "Magnesium"; unit: "mg"; input: root.sheet.magnesium }
                    NutritionNumberRow { width: parent.width; title: "Eisen"; unit: "mg"; input: root.sheet.iron }
                    NutritionNumberRow { width: parent.width; title: "Vitamin B12"; unit: "µg"; input: root.sheet.vitaminB12 }
                }
            }
        }
    }
}
