// The refresh waits for its store threads in an event loop: it needs an application object.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <store/StoreReader.h>

int main(int argc, char** argv)
{
    store::initClientLibrary();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
