#include "Zorvane.h"

#include "Desktop.h"
#include "Placement.h"
#include "Startup.h"
#include "TAboutBox.h"
#include "TDarkStyle.h"
#include "TMainForm.h"

#include <QApplication>

int RunZorvane(int &argc, char **argv)
{
    ChooseWindowSystem();
    QApplication application(argc, argv);
    InitApplication();
    TDarkStyle darkStyle;
    darkStyle.FollowDesktop();
    TMainForm MainForm;
    TAboutBox AboutBox(&MainForm);
    MainForm.SetAboutBox(&AboutBox);
    ShowCentred(MainForm);
    return application.exec();
}
