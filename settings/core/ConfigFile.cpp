/*
 * Reads key and value pairs out of an XML document and copies the recognised ones into the
 * application's settings. read() loads the file and hands its bytes to parse(), which returns
 * either a complete result or an empty one with both flags false, so callers can loop over the
 * entries without testing for failure first. apply() is a separate step that takes those entries.
 */
#include "ConfigFile.h"

#include "CoreHelpers.h"
#include "SecretStore.h"

#include <QFile>
#include <QSettings>
#include <QXmlStreamReader>

ConfigFile::Result ConfigFile::read(const QString &path)
{
    QFile file(path);
    // The size test avoids loading a big file. Reading up to 4194305 bytes, one over the limit,
    // lets parse() still refuse a file that grew after the test.
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestFile)
        return Result();
    return parse(file.read(largestFile + 1));
}

ConfigFile::Result ConfigFile::parse(const QByteArray &document)
{
    Result result;
    if (document.size() > largestFile)
        return result;
    QXmlStreamReader xml(document);
    // The names are the file's own: "x:Config" is no "Config", whatever "x"
    // is bound to.
    xml.setNamespaceProcessing(false);
    // Internal entities may expand only a little: a document built to expand
    // into gigabytes fails as malformed instead.
    xml.setEntityExpansionLimit(4096);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            sawRoot = true;
            result.rooted = xml.qualifiedName() == QLatin1String("Config");
        } else if (result.rooted && xml.qualifiedName() == QLatin1String("ConfigEntry")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            result.entries.append({attributes.value(QLatin1String("key")).toString(),
                                   attributes.value(QLatin1String("value")).toString()});
        }
    }
    // An error near the end throws away the entries collected so far, so a damaged file yields
    // none.
    if (xml.hasError() || !sawRoot)
        return Result();
    result.wellFormed = true;
    if (!result.rooted)
        result.entries.clear();
    return result;
}

void ConfigFile::apply(const QVector<Entry> &entries, QSettings &settings)
{
    // Entries are written in document order, so with two for "rpath" the later value stays.
    for (const Entry &entry : entries) {
        if (entry.key == QLatin1String("rpath") || entry.key == QLatin1String("latexpath") ||
            entry.key == QLatin1String("proxyAddress") || entry.key == QLatin1String("proxyPort") ||
            entry.key == QLatin1String("proxyLogin")) {
            settings.setValue(entry.key, entry.value);
        } else if (entry.key == QLatin1String("proxy") || entry.key == QLatin1String("proxyAuth")) {
            settings.setValue(entry.key, isTrue(entry.value));
        } else if (entry.key == QLatin1String("proxyPassword")) {
            SecretStore::forUser().write(settings, entry.key, entry.value);
        }
    }
    settings.sync();
}
