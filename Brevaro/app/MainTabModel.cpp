/*
 * Holds the tab bar's fixed list and the selected tab's tag, which is stored in QSettings under
 * selectedTabKey and read back on every access. Taps, screen opens and back keys change no stacks
 * here; they emit signals naming the selected tab's tag for the view to act on.
 */
#include "app/MainTabModel.h"

#include "ui/Symbols.h"

#include <QKeySequence>

#include <array>

namespace brevaro {
namespace {

struct Tab
{
    const char16_t *tag;
    const char16_t *label;
    const char16_t *symbol;
};

constexpr std::array<Tab, 5> tabTable{{
    {u"dashboard", u"Übersicht", u"square.grid.2x2.fill"},
    {u"fitness", u"Fitness", u"trophy.fill"},
    {u"community", u"Community", u"person.2.fill"},
    {u"coach", u"Coach", u"sparkles"},
    {u"more", u"Mehr", u"ellipsis"},
}};

} // namespace

MainTabModel::MainTabModel(QSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    // The table is fixed, so the row model is filled once.
    m_tabs.setRows(tabs());
}

std::vector<MainTab> MainTabModel::tabs()
{
    std::vector<MainTab> list;
    for (const Tab &tab : tabTable)
        list.push_back({QString::fromUtf16(tab.tag), QString::fromUtf16(tab.label), symbolGlyph(tab.symbol)});
    return list;
}

QStringList MainTabModel::tags()
{
    QStringList list;
    for (const Tab &tab : tabTable)
        list << QString::fromUtf16(tab.tag);
    return list;
}

QString MainTabModel::selection() const
{
    // With no stored value, the dashboard tab is the selection.
    return m_settings.value(QLatin1String(selectedTabKey), QStringLiteral("dashboard")).toString();
}

void MainTabModel::setSelection(const QString &tag)
{
    if (selection() == tag)
        return;
    m_settings.setValue(QLatin1String(selectedTabKey), tag);
    emit selectionChanged();
}

int MainTabModel::selectedIndex() const
{
    // -1 when the stored tag is not in the table, such as an unknown tag before normalizeSelection
    // runs.
    return int(tags().indexOf(selection()));
}

void MainTabModel::setSelectedIndex(int index)
{
    const QStringList all = tags();
    // Out-of-range indexes, including -1, are ignored.
    if (index >= 0 && index < all.size())
        setSelection(all.at(index));
}

void MainTabModel::activate(int index)
{
    // With "fitness" selected, activate(1) emits returnToRoot("fitness"), while activate(2)
    // selects "community".
    if (index == selectedIndex())
        emit returnToRoot(selection());
    else
        setSelectedIndex(index);
}

void MainTabModel::open(const QString &screenId)
{
    emit pushRequested(selection(), screenId);
}

void MainTabModel::goBack()
{
    emit backRequested(selection());
}

bool MainTabModel::backKey(int key, int modifiers)
{
    // The keypad flag is dropped so that a keypad arrow matches the same sequences as the main
    // one.
    const QKeySequence pressed(QKeyCombination(Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier, Qt::Key(key)));
    const bool back = key == Qt::Key_Escape || key == Qt::Key_Back
        || pressed == QKeySequence(Qt::AltModifier | Qt::Key_Left)
        || QKeySequence::keyBindings(QKeySequence::Back).contains(pressed);
    if (back)
        goBack();
    return back;
}

void MainTabModel::normalizeSelection()
{
    if (!tags().contains(selection()))
        setSelection(QStringLiteral("more"));
}

} // namespace brevaro
