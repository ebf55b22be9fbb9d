// orvo-xlsx: edits and reads Excel workbooks for R programs.
//   orvo-xlsx --source workbook --output file --code instructions
//   orvo-xlsx --source workbook --get-cells cells [--worksheet name]
// Failures print "Xlsx error: " and why, and write nothing.

#include "XlsxInstructions.h"
#include "XlsxWorkbook.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTextStream>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
int fail(const QString &reason)
{
    QTextStream(stdout) << "Xlsx error: " << reason << "\n";
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    // QDom writes an element's attributes in the order of a hash: with a
    // seed of its own for every process, the same edit would give different
    // bytes from run to run.
    qSetGlobalQHashSeed(0);
#ifdef __GLIBC__
    // A large sheet passes through a few buffers of megabytes each: by
    // default glibc maps every one afresh and hands it back when freed, and
    // the page faults cost more than the copying.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
    QCoreApplication app(argc, argv);
    QHash<QString, QString> options;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i + 1 < arguments.size(); i += 2) {
        if (!arguments.at(i).startsWith(QLatin1String("--")))
            return fail(QStringLiteral("unexpected argument %1").arg(arguments.at(i)));
        options.insert(arguments.at(i).mid(2), arguments.at(i + 1));
    }
    if (arguments.size() % 2 != 0)
        return fail(QStringLiteral("%1 needs a value").arg(arguments.last()));
    if (!options.contains(QStringLiteral("source")))
        return fail(QStringLiteral("no --source workbook"));

    XlsxWorkbook workbook;
    QString error = workbook.open(options.value(QStringLiteral("source")));
    if (!error.isEmpty())
        return fail(error);

    if (options.contains(QStringLiteral("get-cells"))) {
        if (options.contains(QStringLiteral("worksheet"))) {
            error = workbook.selectSheet(options.value(QStringLiteral("worksheet")));
            if (!error.isEmpty())
                return fail(error);
        }
        const QString cells = workbook.cells(options.value(QStringLiteral("get-cells")), &error);
        if (!error.isEmpty())
            return fail(error);
        QTextStream out(stdout);
        out.setCodec("UTF-8");
        out << cells;
        return 0;
    }

    if (!options.contains(QStringLiteral("output")) || !options.contains(QStringLiteral("code")))
        return fail(QStringLiteral("give --output and --code, or --get-cells"));
    QFile code(options.value(QStringLiteral("code")));
    if (!code.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the instructions %1").arg(code.fileName()));
    error = XlsxInstructions::apply(QString::fromUtf8(code.readAll()), &workbook);
    if (!error.isEmpty())
        return fail(error);
    error = workbook.save(options.value(QStringLiteral("output")));
    if (!error.isEmpty())
        return fail(error);
    return 0;
}
