// Entry of the window test executables: a QApplication (offscreen), libcurl set up once.
#include "client/store/tableregistry.h"
#include "common/http.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tandrel::initHttp();
    tandrel::registerFeatureTables();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
