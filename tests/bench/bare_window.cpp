// The baseline of the start-up, memory and idle figures: a bare Qt window, shown and then left
// idle, or closed as soon as it is shown when TAVELIN_QUIT_WHEN_SHOWN=1, as the program's window is.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(800, 600);
    window.show();
    if (qEnvironmentVariable("TAVELIN_QUIT_WHEN_SHOWN") == QLatin1String("1"))
        QTimer::singleShot(0, &window, [&window] { window.close(); });
    return app.exec();
}
