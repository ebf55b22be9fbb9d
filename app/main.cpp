#include "Client.h"
#include "CommandLine.h"
#include "Platform.h"
#include "ProgramChooser.h"
#include "Resources.h"
#include "RunSummary.h"
#include "UnattendedRun.h"

#include <QApplication>
#include <QFile>
#include <QTextStream>

#include <memory>

namespace {
// Standard error of an unattended run is its log: Qt's remarks (the offscreen
// platform's, a missing runtime folder) are no news there, its failures are.
// QT_LOGGING_RULES set by whoever runs ORVO shows everything again.
void onlyQtFailures(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        QTextStream(stderr) << text << "\n";
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine line = CommandLine::parse(arguments);
    switch (line.mode) {
    case CommandLine::Help:
        QTextStream(stdout) << CommandLine::helpText();
        return 0;
    case CommandLine::Version:
        QTextStream(stdout) << "ORVO " << ORVO_VERSION << "\n";
        return 0;
    case CommandLine::Error:
        QTextStream(stderr) << "orvo: " << line.error << "\n" << CommandLine::helpText();
        return UnattendedRun::Usage;
    case CommandLine::Run:
        // No window ever opens in an unattended run, and the offscreen
        // platform's remarks are no news.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            qInstallMessageHandler(onlyQtFailures);
        break;
    case CommandLine::Summary: {
        const RunSummary summary = RunSummary::collect(line.folders);
        for (const QString &problem : summary.problems())
            QTextStream(stderr) << "orvo: " << problem << "\n";
        // Often redirected into a file: a full disk is a failed summary.
        const QByteArray table = line.json ? summary.json() : summary.csv();
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(table) != table.size() ||
            !out.flush()) {
            QTextStream(stderr) << "orvo: the summary could not be written: " << out.errorString()
                                << "\n";
            return 1;
        }
        return summary.succeeded() ? 0 : 1;
    }
    case CommandLine::Window:
        Platform::prepareWindowSystem();
        break;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kelgard"));
    QApplication::setApplicationName(QStringLiteral("ORVO"));
    QApplication::setApplicationVersion(QStringLiteral(ORVO_VERSION));
    Resources::init();
#ifdef Q_OS_WIN
    // There argv is in the ANSI code page, which cannot hold every file name;
    // Qt reads the wide command line.
    line = CommandLine::parse(QCoreApplication::arguments().mid(1));
#endif

    if (line.mode == CommandLine::Run)
        return UnattendedRun(line).exec();

    auto client = std::make_unique<Client>();
    if (!line.record.isEmpty())
        client->recordAnswers(line.record);
    if (!line.package.isEmpty())
        client->chooser()->openProgram(line.package);
    if (!line.devFolder.isEmpty())
        client->runFolder(line.devFolder);
    const int result = app.exec();
    client.reset();
    return result;
}
