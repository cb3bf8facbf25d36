#pragma once

#include <QObject>

class QDBusVariant;
class QVariant;
class TDarkStyle;

// The desktop's appearance as its settings portal tells it: the colour
// scheme it prefers, for the dark style, and whether it asks for higher
// contrast, for TContrast. Asked before the first window is made and followed
// from then on. GNOME before 47 has no contrast setting in the portal's own
// group, only its high-contrast switch, which its portal hands out too. Qt
// itself tells no contrast setting, in 6.4 as in 6.8.
class TDesktopPortal : public QObject
{
    Q_OBJECT

public:
    explicit TDesktopPortal(TDarkStyle &darkStyle, QObject *parent = nullptr);

    void Follow();

private slots:
    void PortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void Take(const QString &group, const QString &key, const QVariant &value);

    TDarkStyle &FDarkStyle;
    bool FContrastAsked = false;
    bool FHighContrastSwitch = false;
};
