// Runs an R workload through RManager and reports how long R took from the
// statement being written to R being ready again.
//   bench_rbridge <R executable> <R file>

#include "RManager.h"
#include "RProtocol.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Resources::init();
    if (argc != 3) {
        QTextStream(stderr) << "usage: bench_rbridge <R executable> <R file>\n";
        return 2;
    }
    RManager r;
    qint64 commands = 0;
    qint64 consoleChars = 0;
    QObject::connect(&r, &RManager::newRCommand, [&] { ++commands; });
    QObject::connect(&r, &RManager::consoleNewLine,
                     [&](const QString &text, bool, bool) { consoleChars += text.size(); });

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
