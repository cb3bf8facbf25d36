/*
 * Builds everything on the stack, so leaving the event loop destroys it in reverse order.
 */
#include "Zorvane.h"

#include "Placement.h"
#include "Startup.h"
#include "TAboutBox.h"
#include "TDarkStyle.h"
#include "TDesktopPortal.h"
#include "TMainForm.h"
#include "WindowSystem.h"

#include <QApplication>

int RunZorvane(int &argc, char **argv)
{
    // Qt picks its platform plugin while constructing QApplication, so this comes first.
    ChooseWindowSystem();
    QApplication application(argc, argv);
    InitApplication();
    TDarkStyle darkStyle;
    TDesktopPortal portal(darkStyle);
    portal.Follow();
    TMainForm MainForm;
    TAboutBox AboutBox(&MainForm);
    MainForm.SetAboutBox(&AboutBox);
    ShowCentred(MainForm);
    return application.exec();
}
