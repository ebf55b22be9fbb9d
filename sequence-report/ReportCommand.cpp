/*
 * Turns one "report.add..." command from R into a report element: the word after the prefix picks
 * the kind, the first argument gives the position and the later ones fill data keys by their
 * order. Call isAddition() first, since element() cuts the prefix's length off the name without
 * checking it.
 */
#include "ReportCommand.h"

namespace {
const QString prefix = QStringLiteral("report.add");
}

bool ReportCommand::isAddition(const QString &command)
{
    return command.startsWith(prefix);
}

ReportElement ReportCommand::element(const QString &command, const QVariantList &arguments)
{
    ReportElement element;
    element.type = ReportDefinition::elementType(command.mid(prefix.size()).toLower());
    // The narrowing wraps: "70000" becomes 4464 (70000 - 65536). Text that is no integer gives 0.
    if (!arguments.isEmpty() && arguments.first().userType() == QMetaType::QString)
        element.position = qint16(arguments.first().toString().toInt());

    // The keys the arguments after the position fill, and fixed entries.
    QVector<const char *> keys;
    QVariantMap &data = element.data;
    switch (element.type) {
    case ReportDefinition::Text:
        keys = {"text"};
        data.insert(QStringLiteral("textType"), QStringLiteral("static"));
        break;
    case ReportDefinition::Image:
        keys = {"imagePath", "id", "caption", "imageScale"};
        data.insert(QStringLiteral("imagePathR"), false);
        break;
    case ReportDefinition::Table:
        keys = {"tableVariable", "id", "caption", "tableStyle", "tableAlign", "tableFirstCell"};
        break;
    case ReportDefinition::Equation:
        keys = {"equation", "id", "equationNumbered"};
        data.insert(QStringLiteral("equationR"), false);
        break;
    case ReportDefinition::NewPage:
        break;
    case ReportDefinition::VSpace:
        keys = {"space"};
        break;
    default:
        keys = {"title", "titleStyle", "titleNumbering"};
        data.insert(QStringLiteral("titleR"), false);
        break;
    }
    // Key i takes argument i + 1, because argument 0 is the position. Three arguments for an image
    // thus fill imagePath and id; surplus arguments are ignored.
    for (int i = 0; i < keys.size() && i + 1 < arguments.size(); ++i) {
        const QString key = QLatin1String(keys.at(i));
        const QString value = arguments.at(i + 1).toString();
        // Stored as a number; text that is no number becomes 0.
        if (key == QLatin1String("imageScale") || key == QLatin1String("space"))
            data.insert(key, value.toDouble());
        else
            data.insert(key, value);
    }
    return element;
}
