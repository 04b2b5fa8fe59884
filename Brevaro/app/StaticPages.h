#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "model/RecordListModel.h"

#include <vector>

namespace brevaro {

// One numbered step of the architecture page.
struct ArchitectureStep
{
    QString number;
    QString glyph;
    QString heading;
    QString body;
    bool operator==(const ArchitectureStep &) const = default;
};
BOOST_DESCRIBE_STRUCT(ArchitectureStep, (), (number, glyph, heading, body))

// One entry of the sources page: a literature link (with its address), a label with a symbol or a
// plain text; `secondary` and `footnote` pick the text's style.
struct SourceEntry
{
    QString section;
    bool startsSection = false;
    QString body;
    QString url;
    QString glyph;
    bool isLink = false;
    bool secondary = false;
    bool footnote = false;
    bool operator==(const SourceEntry &) const = default;
};
BOOST_DESCRIBE_STRUCT(SourceEntry, (), (section, startsSection, body, url, glyph, isLink, secondary, footnote))

// The fixed content of the two static pages of the "Mehr" menu: "Architektur" and
// "Quellen & Methodik".
class StaticPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QAbstractListModel *architectureSteps READ architectureStepsModel CONSTANT)
    Q_PROPERTY(QString architectureNote READ architectureNote CONSTANT)
    Q_PROPERTY(QString noteGlyph READ noteGlyph CONSTANT)
    // The entries in page order; the section headers are the entries' `section`.
    Q_PROPERTY(QAbstractListModel *sourceEntries READ sourceEntriesModel CONSTANT)
    Q_PROPERTY(QString linkGlyph READ linkGlyph CONSTANT)

public:
    explicit StaticPages(QObject *parent = nullptr);

    static std::vector<ArchitectureStep> architectureSteps();
    QAbstractListModel *architectureStepsModel() { return &m_steps; }
    static QString architectureNote();
    static QString noteGlyph();
    static std::vector<SourceEntry> sourceEntries();
    QAbstractListModel *sourceEntriesModel() { return &m_sources; }
    static QString linkGlyph();

private:
    RowList<ArchitectureStep> m_steps;
    RowList<SourceEntry> m_sources;
};

} // namespace brevaro
