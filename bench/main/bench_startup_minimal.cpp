// The reference of bench_startup: the smallest Qt program that shows an empty main window. Right
// after the window is shown it creates the file named by its first argument (the marker the
// benchmark waits for), then runs its event loop until it is told to end.

#include <QApplication>
#include <QFile>
#include <QMainWindow>

#include <csignal>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    if (argc > 1) {
        QFile marker(QString::fromLocal8Bit(argv[1]));
        if (marker.open(QIODevice::WriteOnly)) marker.close();
    }
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    return app.exec();
}
