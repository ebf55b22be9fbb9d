// A plain Qt window: the main window of an application that does nothing
// else, shown. It is what ORVO's idle memory is measured against.
//   bench_window

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}
