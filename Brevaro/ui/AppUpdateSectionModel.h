#pragma once

#include "ui/AppUpdateSource.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevaro {

// The "App-Version" section: the installed version, the install link of a found release, the
// manual check button and the last result line. Redraws whenever its source changes.
class AppUpdateSectionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString header READ header CONSTANT)
    Q_PROPERTY(QString installedLabel READ installedLabel CONSTANT)
    Q_PROPERTY(QString installedText READ installedText NOTIFY changed)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)
    Q_PROPERTY(QString installText READ installText NOTIFY changed)
    Q_PROPERTY(QString installSymbol READ installSymbol CONSTANT)
    Q_PROPERTY(QString checkButtonText READ checkButtonText CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)

public:
    explicit AppUpdateSectionModel(QObject *parent = nullptr);

    void setSource(AppUpdateSource *source);

    static QString header();
    static QString installedLabel();
    QString installedText() const;
    bool hasUpdate() const;
    QString installText() const;
    static QString installSymbol();
    static QString checkButtonText();
    bool checking() const;
    QString statusLine() const;

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void openDownloadPage();

signals:
    void changed();

private:
    QPointer<AppUpdateSource> m_source;
};

} // namespace brevaro
