// Quorvane: the GlobalPlatform card workbench.
#include "app/quorvane_app.h"
#ifdef QUORVANE_WITH_CARD_VIEWS
#include "views/card_views.h"
#endif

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
#ifdef QUORVANE_WITH_CARD_VIEWS
    views::AttachCardViews(app.MainFrame());
#endif
    const int rc = QApplication::exec();
#ifdef QUORVANE_WITH_CARD_VIEWS
    // The views' card operations stop before the frame and the engine's objects go.
    views::DetachCardViews();
#endif
    return rc;
}
