/*
 * Finds the media backend once. A backend compiled into the program wins; otherwise the plugin
 * beside the executable is loaded. The result, including null, is cached for every later call.
 */
#include "platform/media/MediaBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace brevaro {

MediaBackend *mediaBackend()
{
    // The function-local static runs this lambda only on the first call, so a failed load is never
    // retried and the warning appears once.
    static MediaBackend *const backend = []() -> MediaBackend * {
        for (QObject *instance : QPluginLoader::staticInstances()) {
            if (auto *linked = qobject_cast<MediaBackend *>(instance))
                return linked;
        }
        // Kept loaded for the program's life: the objects it makes outlive any one caller.
        static QPluginLoader plugin(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("plugins/brevaro-media")));
        auto *loaded = qobject_cast<MediaBackend *>(plugin.instance());
        if (!loaded)
            qWarning("Ton und Medien sind nicht verfügbar: %s", qPrintable(plugin.errorString()));
        return loaded;
    }();
    return backend;
}

} // namespace brevaro
