// Quorvane: the GlobalPlatform card workbench.
#include "app/quorvane_app.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("VELMOR"));
    // Files named on the command line are not opened.
    CQuorvaneApp app;
    if (!app.InitInstance())
        return 0;
    return QApplication::exec();
}
