#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariantMap>

#include <cstddef>
#include <functional>

// The reading rules shared by every step file: a value of the wrong type reads
// as the default, and a document that is not a JSON object reads as {}.
class JsonRead
{
public:
    // Root object of `bytes`, or an empty object when the bytes are not JSON
    // or the root is not an object.
    static QJsonObject document(const QByteArray &bytes);
    // Why `bytes` read as {}: the JSON error and where it is, or that the
    // root is no object. Empty when they hold an object.
    static QString problem(const QByteArray &bytes);

    static QString text(const QJsonObject &object, const QString &key,
                        const QString &fallback = QString());
    // A JSON number that is a whole number (within 64 bits), else `fallback`.
    static qint64 integer(const QJsonObject &object, const QString &key, qint64 fallback = 0);
    // Any JSON number, else `fallback`.
    static double number(const QJsonObject &object, const QString &key, double fallback = 0);
    static QJsonObject object(const QJsonObject &object, const QString &key);
    // Strings become texts, numbers doubles, booleans booleans, arrays lists,
    // objects maps and null an empty variant. Not an object: empty map.
    static QVariantMap variantMap(const QJsonObject &object, const QString &key);
    static QVariant variant(const QJsonValue &value);
    // ISO 8601 date-time, else an invalid date-time.
    static QDateTime dateTime(const QJsonObject &object, const QString &key);
    // Each element of the array under `key` as an object; elements that are
    // not objects read as empty objects.
    // Position of `text` in `words` (exact comparison), else `fallback`.
    template <std::size_t N>
    static int code(const QString &text, const char *const (&words)[N], int fallback)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (text == QLatin1String(words[i]))
                return int(i);
        }
        return fallback;
    }

    static void forEachObject(const QJsonObject &object, const QString &key,
                              const std::function<void(const QJsonObject &)> &visit);
};
