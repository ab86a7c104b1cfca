// main() of the GUI test groups: a private home folder per process, one offscreen QApplication
// (on a 1366x768 screen) for the whole run, then every test.
#include "tests/support/test_home.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing_support::IsolateTestHome();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUORVANE_OFFSCREEN_CONFIG);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
