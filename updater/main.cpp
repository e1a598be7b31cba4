// Program entry of the updater.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("在线升级(支持断点续传)"));
    window.setWindowTitle(QStringLiteral("在线升级(支持断点续传)"));
    window.resize(420, 120);
    window.show();
    return app.exec();
}
