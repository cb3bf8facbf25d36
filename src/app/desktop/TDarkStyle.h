#pragma once

#include <QObject>
#include <QPalette>
#include <QString>

#include <utility>
#include <vector>

// The desktop's dark style, followed by the whole program or not at all. A
// desktop that prefers dark says so through its settings portal, which Qt's
// own themes for GNOME do not read at start-up; where the platform theme then
// hands out light colours, the program takes a dark palette of its own for
// the menus, the dialogs and the About box, starker while the desktop asks
// for higher contrast, and gives it back when the desktop turns light. A
// theme with dark colours of its own (KDE's, a high-contrast scheme among
// them) is left as it is. The cells keep the bevel they have in light. On
// dark colours, whoever gave them, a menu's check boxes get an outline that
// shows, and an icon theme drawn for light colours (Breeze's, whose dark
// glyphs Qt 6.4 leaves as they are under a dark KDE scheme) gives way to its
// dark variant where one is installed.
class TDarkStyle : public QObject
{
    Q_OBJECT

public:
    // Made after the QApplication and before any window.
    explicit TDarkStyle(QObject *parent = nullptr);
    ~TDarkStyle() override;

    // What the desktop prefers; TDesktopPortal's answers come through here.
    void SetDesktopPrefersDark(bool dark);
    // Whether the program's own dark palette is in use.
    bool DarkPaletteApplied() const { return FApplied; }

    static QPalette DarkPalette(const QPalette &light, bool highContrast = false);
    static bool IsDark(const QPalette &palette);

private:
    void Follow();
    void Apply();
    void GiveBack();
    void KeepCellsLight();
    void FollowIconTheme();
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool FDesktopPrefersDark = false;
    bool FApplied = false;
    bool FChanging = false;
    QPalette FDark;
    // The icon theme its dark variant stands in for.
    QString FLightIconTheme;
    // The palettes the dark one stands in for, the application's first.
    std::vector<std::pair<const char *, QPalette>> FLight;
};
