// Entry of the test executables of operations: a QCoreApplication, libcurl set up once.
#include "client/store/tableregistry.h"
#include "common/http.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tandrel::initHttp();
    tandrel::registerFeatureTables();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
