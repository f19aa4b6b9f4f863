// Widgets need an application object; the tests draw on Qt's offscreen platform.
#include <QApplication>

#include <gtest/gtest.h>

#include <stock/FormatSettings.h>
#include <store/StoreReader.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    store::initClientLibrary(); // before any store thread
    QApplication application(argc, argv);
    stock::formatSettings() = {",", "."};
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
