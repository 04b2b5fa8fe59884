#pragma once

#include <QString>
#include <boost/describe.hpp>

#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// The rows the profile and administration screens show.
namespace brevaro {

// One choice of a picker or menu: the label shown and the value sent.
struct ChoiceRow
{
    QString label;
    QString value;
    bool operator==(const ChoiceRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(ChoiceRow, (), (label, value))

// The one way the screens' row lists are built: a row per item, made by `row`, in order.
template <class Items, class MakeRow>
auto rowsOf(const Items &items, MakeRow row)
{
    std::vector<std::decay_t<std::invoke_result_t<MakeRow, decltype(*std::begin(items))>>> rows;
    rows.reserve(std::size(items));
    for (const auto &item : items)
        rows.push_back(row(item));
    return rows;
}

// Picker choices from (label, value) pairs.
inline std::vector<ChoiceRow> choices(std::initializer_list<std::pair<const char16_t *, const char16_t *>> pairs)
{
    return rowsOf(pairs, [](const auto &pair) {
        return ChoiceRow{QString::fromUtf16(pair.first), QString::fromUtf16(pair.second)};
    });
}

// The position of the choice with this value; -1 when none has it.
inline int indexOfChoice(const std::vector<ChoiceRow> &rows, const QString &value)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].value == value)
            return int(i);
    }
    return -1;
}

// The value of the choice at `index`; empty outside the list.
inline QString choiceAt(const std::vector<ChoiceRow> &rows, int index)
{
    return index >= 0 && index < int(rows.size()) ? rows[std::size_t(index)].value : QString();
}

// A switch of the instance form; `key` names the settings field.
struct SettingToggleRow
{
    QString key;
    QString label;
    bool isOn = false;
    // False while the switch it depends on is off.
    bool editable = true;
    bool operator==(const SettingToggleRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(SettingToggleRow, (), (key, label, isOn, editable))

// A label with a value on the right.
struct LabelledValueRow
{
    QString label;
    QString value;
    bool operator==(const LabelledValueRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(LabelledValueRow, (), (label, value))

// A shared sleep-sound clip to review.
struct AdminClipRow
{
    QString eventId;
    QString name;
    // "12.12.2026, 02:14 · 00:00:12"
    QString recording;
    // "Akustischer Atempause-Kandidat: … · keine Diagnose", or empty.
    QString pauseCandidate;
    QString playLabel;
    // The menu offers "Atmungsaussetzer (akustischer Verdacht)".
    bool offersBreathingPause = false;
    bool operator==(const AdminClipRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(AdminClipRow, (), (eventId, name, recording, pauseCandidate, playLabel, offersBreathingPause))

// A user with the role picker's choice.
struct AdminUserRow
{
    QString userId;
    QString name;
    QString email;
    // 0 "Benutzer", 1 "Admin".
    int roleIndex = 0;
    bool operator==(const AdminUserRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(AdminUserRow, (), (userId, name, email, roleIndex))

// A consent with its state text.
struct ConsentRow
{
    QString kind;
    QString title;
    QString detail;
    // "Zugestimmt", "Abgelehnt" or "Offen".
    QString state;
    // How the last decision went, on the consent it was made for.
    QString note;
    bool operator==(const ConsentRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(ConsentRow, (), (kind, title, detail, state, note))

// A number field with its label and unit; `key` names the profile field and its input, which holds
// the text. The row carries no text: each key typed would change the row, and the list would make
// the field under the cursor anew.
struct NumberFieldRow
{
    QString key;
    QString label;
    QString unit;
    bool operator==(const NumberFieldRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(NumberFieldRow, (), (key, label, unit))

// A web page or pushed page of the help section.
struct LinkRow
{
    QString label;
    QString url;
    bool operator==(const LinkRow &) const = default;
};
BOOST_DESCRIBE_STRUCT(LinkRow, (), (label, url))

} // namespace brevaro
