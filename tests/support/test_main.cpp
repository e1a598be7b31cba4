// Entry of every test executable: a QApplication (offscreen for window tests), libcurl set up once.
#include "client/service/http.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tandrel::initHttp();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
