/*
 * Reads texify's arguments into a plain value and builds two texts from such values: the usage
 * message and the search path for TeX. Parsing goes left to right and returns at the first
 * mistake, with the fields read so far still set, so error has to be checked before the others are
 * used. The limits shown to the user come from the struct's own initialisers and follow them when
 * they change.
 */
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
        } else if (argument == QLatin1String("--timeout") ||
                   argument == QLatin1String("--max-output")) {
            bool number = false;
            // The bound is tested before i moves on, so a "--timeout" at the end of the line
            // leaves number false and becomes an error.
            const int value = i + 1 < arguments.size() ? arguments.at(++i).toInt(&number) : 0;
            if (!number || value < 0) {
                options.error = QStringLiteral("%1 needs a whole number").arg(argument);
                return options;
            }
            (argument == QLatin1String("--timeout") ? options.timeoutSeconds
                                                    : options.maxOutputMegabytes) = value;
        } else if (argument == QLatin1String("-I")) {
            if (++i == arguments.size()) {
                options.error = QStringLiteral("-I needs a folder");
                return options;
            }
            options.includeFolders << arguments.at(i);
        } else if (argument.startsWith(QLatin1String("--include-directory="))) {
            // Takes all that follows the first "=", so a folder may hold one itself:
            // "--include-directory=a=b" adds "a=b".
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

QString TexifyOptions::usage()
{
    const TexifyOptions defaults;
    return QStringLiteral(
               "usage: texify [--batch] [--pdf] [--clean] [--timeout SECONDS] [--max-output MB]\n"
               "              [-I folder]... file.tex\n"
               "  --timeout SECONDS  end a pass of LaTeX that takes longer (default %1; 0: no "
               "limit)\n"
               "  --max-output MB    end a pass that writes more into the file's folder (default "
               "%2; 0: no limit)\n")
        .arg(defaults.timeoutSeconds)
        .arg(defaults.maxOutputMegabytes);
}

QString TexifyOptions::texInputs(const QString &existing, const QString &fallback,
                                 QChar separator) const
{
    QStringList path{QStringLiteral(".")};
    path += includeFolders;
    // An empty element stands for TeX's own search path.
    if (!existing.isEmpty())
        path << existing;
    // With -I x, an existing path /a, a fallback /f and ":" the result is ".:x:/a::/f"; without
    // the last two it is ".:x:", where the closing separator keeps TeX's own path.
    path << QString();
    if (!fallback.isEmpty())
        path << fallback;
    return path.join(separator);
}
