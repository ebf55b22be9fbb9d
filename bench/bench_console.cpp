// Appends 100 000 lines to the R console and reports how long it took.
//   QT_QPA_PLATFORM=offscreen bench_console

#include "GUIConsole.h"
#include "RManager.h"
#include "Resources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Resources::init();
    RManager r;
    GUIConsole console(nullptr, &r);
    console.show();
    const QString line =
        QStringLiteral("[1] 0.1234 0.5678 0.9012 0.3456 0.7890 some console output\n");
    // An argument that is not a number becomes 0, and then no line is appended.
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTextStream out(stdout);
    // Both passes write to the same console, so the coloured lines follow the plain ones.
    for (const bool error : {false, true}) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < lines; ++i)
            console.addLine(line, error, false);
        // Handled before the time is read, so that work addLine leaves to the event loop counts
        // too.
        QCoreApplication::processEvents();
        out << (error ? "error (coloured)" : "plain") << " lines: " << lines << " appended in "
            << timer.elapsed() << " ms\n";
    }
    return 0;
}
