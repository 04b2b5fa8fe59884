#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/RecordListModel.h"

#include <vector>

namespace brevaro {

// One tab of the tab bar.
struct MainTab
{
    QString tag;
    QString label;
    QString glyph;
    bool operator==(const MainTab &) const = default;
};
BOOST_DESCRIBE_STRUCT(MainTab, (), (tag, label, glyph))

// The signed-in home's five tabs and the selected one, kept in the setting `selectedTab`.
class MainTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app at start")
    Q_PROPERTY(QAbstractListModel *tabs READ tabsModel CONSTANT)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectionChanged)

public:
    static constexpr auto selectedTabKey = "selectedTab";

    explicit MainTabModel(QSettings &settings, QObject *parent = nullptr);

    // The five tabs, in order.
    static std::vector<MainTab> tabs();
    QAbstractListModel *tabsModel() { return &m_tabs; }
    static QStringList tags();
    QString selection() const;
    void setSelection(const QString &tag);
    int selectedIndex() const;
    void setSelectedIndex(int index);

    // Any stored tag that is not one of the five becomes "more".
    Q_INVOKABLE void normalizeSelection();
    // A tap on a tab: selects it, or, when it is already selected, takes its stack back to its root.
    Q_INVOKABLE void activate(int index);
    // Opens a screen of the catalog on the selected tab's stack.
    Q_INVOKABLE void open(const QString &screenId);
    // Back one screen on the selected tab's stack.
    Q_INVOKABLE void goBack();
    // A key the window did not use: Esc, the desktop's back key (Alt+Left) and a back button go
    // back. Returns whether the key was one of them.
    Q_INVOKABLE bool backKey(int key, int modifiers);

signals:
    void selectionChanged();
    void returnToRoot(const QString &tag);
    void pushRequested(const QString &tag, const QString &screenId);
    void backRequested(const QString &tag);

private:
    QSettings &m_settings;
    RowList<MainTab> m_tabs;
};

} // namespace brevaro
