// Runs an R workload through RManager and reports how long R took from the
// statement being written to R being ready again; with a console, R's output
// goes to an R console that is shown or hidden.
//   bench_rbridge <R executable> <R file> [shown|hidden]
// or times the way of a statement to R and back: 1000 small statements, each
// written when the one before has ended, then 1000 written at once.
//   bench_rbridge <R executable> --statements

#include "GUIConsole.h"
#include "RManager.h"
#include "RProtocol.h"
#include "Resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <memory>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Resources::init();
    if (argc != 3 && argc != 4) {
        QTextStream(stderr)
            << "usage: bench_rbridge <R executable> <R file> [shown|hidden] | --statements\n";
        return 2;
    }
    RManager r;
    std::unique_ptr<GUIConsole> console;
    if (argc == 4) {
        console = std::make_unique<GUIConsole>(nullptr, &r);
        if (QLatin1String(argv[3]) == QLatin1String("shown"))
            console->show();
    }
    qint64 commands = 0;
    qint64 consoleChars = 0;
    QObject::connect(&r, &RManager::newRCommand, [&] { ++commands; });
    QObject::connect(&r, &RManager::consoleNewLine,
                     [&](const QString &text, bool, bool) { consoleChars += text.size(); });

    if (QLatin1String(argv[2]) == QLatin1String("--statements")) {
        const int count = 1000;
        QElapsedTimer timer;
        int ended = 0;
        qint64 oneByOne = 0;
        QObject::connect(&r, &IRSession::statementFinished, [&] {
            if (!timer.isValid()) // the prelude
                return;
            if (++ended < count) {
                r.execute(QStringLiteral("x <- %1").arg(ended), QStringLiteral("[bench]"));
            } else if (ended == count) {
                oneByOne = timer.nsecsElapsed();
                timer.start();
                for (int i = 0; i < count; ++i)
                    r.execute(QStringLiteral("x <- %1").arg(i), QStringLiteral("[bench]"));
            } else if (ended == 2 * count) {
                QTextStream(stdout)
                    << count << " statements one by one: " << oneByOne / count / 1000
                    << " us each; written at once: " << timer.nsecsElapsed() / count / 1000
                    << " us each\n";
                r.stop();
                app.quit();
            }
        });
        QObject::connect(&r, &RManager::serverStatusChanged, [&] {
            if (r.isReady() && !timer.isValid()) {
                timer.start();
                r.execute(QStringLiteral("x <- 0"), QStringLiteral("[bench]"));
            }
        });
        r.setRPath(QString::fromLocal8Bit(argv[1]));
        r.start();
        return app.exec();
    }

    QElapsedTimer timer;
    bool sent = false;
    QObject::connect(&r, &RManager::serverStatusChanged, [&] {
        if (!r.isReady())
            return;
        if (!sent) {
            sent = true;
            timer.start();
            r.execute(QStringLiteral("source(%1)")
                          .arg(RProtocol::rStringLiteral(QString::fromLocal8Bit(argv[2]))),
                      QStringLiteral("[bench]"));
            return;
        }
        if (console)
            console->output(); // shows what is pending
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        QTextStream(stdout) << "workload " << timer.elapsed() << " ms, ORVO's own CPU "
                            << QString::number(cpu, 'f', 2) << " s, own peak memory "
                            << usage.ru_maxrss / 1024 << " MiB, " << commands << " commands, "
                            << consoleChars << " console characters\n";
        r.stop();
        app.quit();
    });
    r.setRPath(QString::fromLocal8Bit(argv[1]));
    r.start();
    return app.exec();
}
