/*
 * Reads JSON without ever failing: each reader checks the type of the value it finds and falls
 * back to a default when the key is missing or the type differs. document() gives the root the
 * other readers start from, and problem() explains an empty result to those who need the reason.
 * variant() converts nested values by calling itself.
 */
#include "JsonRead.h"

#include <QJsonDocument>

#include <cmath>

QJsonObject JsonRead::document(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

QString JsonRead::problem(const QByteArray &bytes)
{
    // Makes the same two checks as document(), in the same order. This tells a text that really is
    // {} from one that merely read as {}: only the first gives an empty answer here.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
    return doc.isObject() ? QString() : QStringLiteral("the document is not a JSON object");
}

QString JsonRead::text(const QJsonObject &object, const QString &key, const QString &fallback)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : fallback;
}

qint64 JsonRead::integer(const QJsonObject &object, const QString &key, qint64 fallback)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // 2^63 is the first double outside qint64.
    constexpr double limit = 9223372036854775808.0;
    // The range must be checked before the cast, because converting a double that does not fit is
    // undefined in C++. The lower bound is itself allowed, as -2^63 fits in qint64. So 3.0 gives
    // 3, while 2.5 and 1e19 give the fallback.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= limit ||
        number < -limit)
        return fallback;
    return static_cast<qint64>(number);
}

double JsonRead::number(const QJsonObject &object, const QString &key, double fallback)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

QJsonObject JsonRead::object(const QJsonObject &object, const QString &key)
{
    // toObject() gives an empty object for a missing key or another type, so lookups can be
    // chained without a check in between.
    return object.value(key).toObject();
}

QVariant JsonRead::variant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array)
            list.append(variant(element));
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), variant(it.value()));
        return map;
    }
    // Both end as an invalid QVariant, so a null inside an array still takes up its place in the
    // list.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QVariant();
}

QVariantMap JsonRead::variantMap(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // The type is tested first so that an array or a text under the key gives an empty map.
    return value.isObject() ? variant(value).toMap() : QVariantMap();
}

QDateTime JsonRead::dateTime(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return QDateTime();
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

void JsonRead::forEachObject(const QJsonObject &object, const QString &key,
                             const std::function<void(const QJsonObject &)> &visit)
{
    // A missing key or a value that is no array gives an empty array, and `visit` is then not
    // called at all.
    const QJsonArray array = object.value(key).toArray();
    for (const QJsonValue &element : array)
        visit(element.toObject());
}
