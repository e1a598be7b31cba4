// Entry of the window test executables: a QApplication (offscreen), libcurl set up once. A store
// write on the window thread fails the test that made it: windows write through jobs, and a
// fixture that seeds the store on the test's thread does it inside AllowWindowThreadWrites.
#include "client/store/tableregistry.h"
#include "common/http.h"
#include "common/windowthread.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tandrel::initHttp();
    tandrel::registerFeatureTables();
    tandrel::setWindowThreadWrites(
        tandrel::WindowThreadWrites::Fail, [](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
