#pragma once

#include <QList>
#include <QString>

namespace brevaro {

// Shows a notification on the desktop. Showing is best effort: where nothing can show it, it is
// dropped without an error.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    virtual bool isAvailable() const = 0;
    virtual void show(const QString &title, const QString &body) = 0;
};

// For tests: keeps what would have been shown.
class RecordingNotifier final : public DesktopNotifier
{
public:
    struct Shown
    {
        QString title;
        QString body;
        friend bool operator==(const Shown &, const Shown &) = default;
    };

    QList<Shown> shown;

    bool isAvailable() const override { return true; }
    void show(const QString &title, const QString &body) override { shown.append({title, body}); }
};

} // namespace brevaro
