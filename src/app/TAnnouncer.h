#pragma once

#include <QObject>
#include <QString>

#include <array>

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
    QString Text() const { return FTexts[FLast]; }
    // The status bar's interface, for the host's list of children.
    QAccessibleInterface *Interface() const;

private:
    class TStatusBarAccessible;
    class TNotificationAccessible;

    // A reader reads a shown notification's words when it comes to the
    // event, which may be after the next announcement: each of a few
    // notifications in turn keeps its words until its turn comes again.
    static constexpr int Notifications = 3;

    QObject *FHost;
    std::array<QObject, Notifications> FObjects;
    std::array<QString, Notifications> FTexts;
    int FLast = 0;
    mutable QAccessibleInterface *FBar = nullptr;
    mutable std::array<QAccessibleInterface *, Notifications> FNotes{};
};
