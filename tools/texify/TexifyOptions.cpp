#include "TexifyOptions.h"

TexifyOptions TexifyOptions::parse(const QStringList &arguments)
{
    TexifyOptions options;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--batch")) {
            options.batch = true;
        } else if (argument == QLatin1String("--pdf")) {
            options.pdf = true;
        } else if (argument == QLatin1String("--clean")) {
            options.clean = true;
        } else if (argument == QLatin1String("-I")) {
            if (++i == arguments.size()) {
                options.error = QStringLiteral("-I needs a folder");
                return options;
            }
            options.includeFolders << arguments.at(i);
        } else if (argument.startsWith(QLatin1String("--include-directory="))) {
            options.includeFolders << argument.section(QLatin1Char('='), 1);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            options.error = QStringLiteral("unknown option %1").arg(argument);
            return options;
        } else if (options.file.isEmpty()) {
            options.file = argument;
        } else {
            options.error = QStringLiteral("one file at a time");
            return options;
        }
    }
    if (options.file.isEmpty())
        options.error = QStringLiteral("no file given");
    return options;
}

QString TexifyOptions::texInputs(const QString &existing, const QString &fallback,
                                 QChar separator) const
{
    QStringList path{QStringLiteral(".")};
    path += includeFolders;
    // An empty element stands for TeX's own search path.
    if (!existing.isEmpty())
        path << existing;
    path << QString();
    if (!fallback.isEmpty())
        path << fallback;
    return path.join(separator);
}
