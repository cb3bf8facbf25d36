#include "Startup.h"
#include "TAboutBox.h"
#include "TMainForm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    InitApplication();
    TMainForm MainForm;
    TAboutBox AboutBox;
    ShowCentred(MainForm);
    return application.exec();
}
