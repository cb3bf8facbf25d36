#pragma once

#include <QObject>
#include <QString>

class QAccessibleInterface;

// Words for a screen reader alone, where the screen shows a picture: a
// notification without a widget, inside a status bar of its own, so that
// nothing on screen changes. A screen reader speaks such a notification each
// time it shows, and, as it sits in a status bar, without naming its role;
// where Qt has announcements, the notification makes one instead.
class TAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The status bar joins the accessible children of `host`'s interface,
    // which has to list it (see Interface()).
    explicit TAnnouncer(QObject *host);
    ~TAnnouncer() override;

    void Announce(const QString &text);
    // The words last announced.
    QString Text() const { return FText; }
    // The status bar's interface, for the host's list of children.
    QAccessibleInterface *Interface() const;

private:
    class TStatusBarAccessible;
    class TNotificationAccessible;

    QObject *FHost;
    QObject FNotification;
    QString FText;
    mutable QAccessibleInterface *FBar = nullptr;
    mutable QAccessibleInterface *FNote = nullptr;
};
