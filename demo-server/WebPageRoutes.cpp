#include "demo-server/DemoBackend.h"

// The service's own web pages that the app opens in the browser (Mehr › Rechtliches & Hilfe). The
// demo has no service behind it, so each page only says what it is on the demo server.
namespace brevaro::demo {

namespace {

struct WebPage
{
    const char16_t *path;
    const char16_t *title;
    const char16_t *text;
};

constexpr WebPage webPages[]{
    {u"support", u"Support",
     u"Diese Seite gehört zur Brevaro-Demo. Der Demo-Server bietet keinen Support: Er zeigt ein Demo-Konto mit "
     u"Beispieldaten, damit du die App ausprobieren kannst."},
    {u"marketing", u"Über Brevaro",
     u"Brevaro bringt deine Gesundheitsdaten aus Apple Health und weiteren Diensten an einem Ort zusammen: "
     u"Überblick, Schlaf, Training, Ernährung und Coach. Diese Seite gehört zur Brevaro-Demo, die mit Beispieldaten "
     u"läuft."},
    {u"datenschutz", u"Datenschutz",
     u"Diese Seite gehört zur Brevaro-Demo und ist keine Datenschutzerklärung. Der Demo-Server behält, was die App "
     u"ihm schickt, in seinen Dateien auf dem Rechner, auf dem er läuft, und gibt nichts davon weiter."},
    {u"impressum", u"Impressum",
     u"Diese Seite gehört zur Brevaro-Demo. Der Demo-Server ist kein öffentliches Angebot und hat daher kein "
     u"Impressum."},
};

} // namespace

void addWebPageRoutes(Router &router)
{
    for (const WebPage &webPage : webPages) {
        const QString text = QString::fromUtf16(webPage.text);
        const HttpReply reply = HttpReply::page(QString::fromUtf16(webPage.title),
                                                QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()));
        router.add("GET", QString::fromUtf16(webPage.path), Access::open, [reply](const Call &) { return reply; });
    }
}

} // namespace brevaro::demo
