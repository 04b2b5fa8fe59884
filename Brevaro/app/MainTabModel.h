#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// The signed-in home's five tabs and the selected one, kept in the setting `selectedTab`.
class MainTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)

public:
    static constexpr auto selectedTabKey = "selectedTab";

    explicit MainTabModel(QSettings &settings, QObject *parent = nullptr);

    // Tag, label, symbol glyph and screen of each tab, in order.
    static QVariantList tabs();
    static QStringList tags();
    QString selection() const;
    void setSelection(const QString &tag);
    int selectedIndex() const;
    void setSelectedIndex(int index);

    // Any stored tag that is not one of the five becomes "more".
    Q_INVOKABLE void normalizeSelection();

signals:
    void selectionChanged();

private:
    QSettings &m_settings;
};

} // namespace brevaro
