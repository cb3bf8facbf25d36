#include "TAnnouncer.h"

#include <QAccessible>
#include <QAccessibleObject>

class TAnnouncer::TStatusBarAccessible : public QAccessibleObject
{
public:
    explicit TStatusBarAccessible(TAnnouncer *announcer)
        : QAccessibleObject(announcer)
        , FAnnouncer(announcer)
    {
    }

    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FAnnouncer->FHost); }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override { return index == 0 ? FAnnouncer->FNote : nullptr; }
    int indexOfChild(const QAccessibleInterface *child) const override { return child == FAnnouncer->FNote ? 0 : -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return QString(); }
    void setText(QAccessible::Text, const QString &) override { }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override { return {}; }

private:
    TAnnouncer *FAnnouncer;
};

class TAnnouncer::TNotificationAccessible : public QAccessibleObject
{
public:
    explicit TNotificationAccessible(TAnnouncer *announcer)
        : QAccessibleObject(&announcer->FNotification)
        , FAnnouncer(announcer)
    {
    }

    QAccessibleInterface *parent() const override { return FAnnouncer->FBar; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? FAnnouncer->FText : QString(); }
    void setText(QAccessible::Text, const QString &) override { }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override { return {}; }

private:
    TAnnouncer *FAnnouncer;
};

TAnnouncer::TAnnouncer(QObject *host)
    : QObject(host)
    , FHost(host)
{
}

TAnnouncer::~TAnnouncer() = default;

QAccessibleInterface *TAnnouncer::Interface() const
{
    if (!FBar) {
        auto *self = const_cast<TAnnouncer *>(this);
        FBar = new TStatusBarAccessible(self);
        QAccessible::registerAccessibleInterface(FBar);
        FNote = new TNotificationAccessible(self);
        QAccessible::registerAccessibleInterface(FNote);
    }
    return FBar;
}

void TAnnouncer::Announce(const QString &text)
{
    FText = text;
    if (!QAccessible::isActive())
        return;
    Interface();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Qt 6.8 has announcements, which the newer screen readers speak as they
    // are; a shown notification would come after its role name there. Made
    // by the notification all the same: a reader drops an announcement that
    // follows another within a moment, unless a notification made it.
    QAccessibleAnnouncementEvent announcement(FNote, text);
    QAccessible::updateAccessibility(&announcement);
#else
    // Renamed first: the reader keeps the name it read until told.
    QAccessibleEvent named(FNote, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(FNote, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
