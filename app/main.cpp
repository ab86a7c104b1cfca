// Quorvane: the GlobalPlatform card workbench.
#include "app/quorvane_app.h"
#include "scripting/ui/project/new_project_wizard_sheet.h"
#include "scripting/ui/wizard/wizard_commands.h"
#include "views/card_views.h"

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
    views::AttachCardViews(app.MainFrame());
    project_ui::AttachNewProject(app.MainFrame());
    AttachWizardCommands(app.MainFrame());
    const int rc = QApplication::exec();
    // The views' card operations stop before the frame and the engine's objects go.
    views::DetachCardViews();
    return rc;
}
