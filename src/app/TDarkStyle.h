#pragma once

#include <QObject>
#include <QPalette>

#include <utility>
#include <vector>

class QDBusVariant;

// The desktop's dark style, followed by the whole program or not at all. A
// desktop that prefers dark says so through its settings portal, which Qt's
// own themes for GNOME do not read at start-up; where the platform theme then
// hands out light colours, the program takes a dark palette of its own for
// the menus, the dialogs and the About box, and gives it back when the
// desktop turns light. A theme with dark colours of its own (KDE's) is left
// as it is. The cells keep the bevel they have in light. On dark colours,
// whoever gave them, a menu's check boxes get an outline that shows.
class TDarkStyle : public QObject
{
    Q_OBJECT

public:
    // Made after the QApplication and before any window.
    explicit TDarkStyle(QObject *parent = nullptr);
    ~TDarkStyle() override;

    // Asks the desktop's settings portal, and follows what it says from now on.
    void FollowDesktop();
    // What the desktop prefers; the portal's answers come through here.
    void SetDesktopPrefersDark(bool dark);
    // Whether the program's own dark palette is in use.
    bool DarkPaletteApplied() const { return FApplied; }

    static QPalette DarkPalette(const QPalette &light);
    static bool IsDark(const QPalette &palette);

private slots:
    void PortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void Follow();
    void Apply();
    void GiveBack();
    void KeepCellsLight();
    bool eventFilter(QObject *watched, QEvent *event) override;

    bool FDesktopPrefersDark = false;
    bool FApplied = false;
    bool FChanging = false;
    QPalette FDark;
    // The palettes the dark one stands in for, the application's first.
    std::vector<std::pair<const char *, QPalette>> FLight;
};
