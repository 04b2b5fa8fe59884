import QtQuick
import QtQuick.Controls
import Brevaro.Ui

// A card as the feature screens use it, for the component gallery.
HealthCard {
    title: "Verbindungen"

    StatusPill { code: "connected" }
    StatusPill { code: "syncing_history" }
    Label {
        width: parent.width
        text: StatusLabels.mealType("breakfast") + " · " + StatusLabels.mealType("in_review")
        textFormat: Text.PlainText
        color: AppColors.secondaryText
    }
}
