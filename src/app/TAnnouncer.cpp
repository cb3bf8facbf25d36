/*
 * Keeps announced words in a small ring of slots and presents the slots to assistive technology as
 * notifications inside a status bar. Announcing stores the text first; the interfaces are built
 * only once a reader is active, or when the host's child list asks for them. They hold no words of
 * their own but read the announcer's slots on each query, so they need the announcer alive.
 */
#include "TAnnouncer.h"

#include "Announcement.h"

#include <QAccessible>
#include <QAccessibleObject>

#include <algorithm>

class TAnnouncer::TStatusBarAccessible : public QAccessibleObject
{
public:
    explicit TStatusBarAccessible(TAnnouncer *announcer)
        : QAccessibleObject(announcer)
        , FAnnouncer(announcer)
    {
    }

    // Asked for anew on each call, so no pointer to the host's interface is kept that could go
    // stale.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FAnnouncer->FHost); }
    int childCount() const override { return Notifications; }
    QAccessibleInterface *child(int index) const override
    {
        return index >= 0 && index < Notifications ? FAnnouncer->FNotes[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto &notes = FAnnouncer->FNotes;
        const auto found = std::find(notes.begin(), notes.end(), child);
        // An interface that is not one of the notifications, null included, gives -1 once the
        // slots are filled.
        return found == notes.end() ? -1 : int(found - notes.begin());
    }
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
    // Qt keeps one registered interface per object, so each notification stands on its own plain
    // QObject from FObjects rather than on the announcer, which the status bar uses.
    TNotificationAccessible(TAnnouncer *announcer, int index)
        : QAccessibleObject(&announcer->FObjects[index])
        , FAnnouncer(announcer)
        , FIndex(index)
    {
    }

    QAccessibleInterface *parent() const override { return FAnnouncer->FBar; }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // Reads the slot as it is now: once the ring comes round, the same notification gives the
        // newer words.
        return t == QAccessible::Name ? FAnnouncer->FTexts[FIndex] : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override { return {}; }

private:
    TAnnouncer *FAnnouncer;
    int FIndex;
};

TAnnouncer::TAnnouncer(QObject *host)
    : QObject(host)
    , FHost(host)
{
}

TAnnouncer::~TAnnouncer() = default;

QAccessibleInterface *TAnnouncer::Interface() const
{
    // Built once and kept. Registering hands each interface to Qt's accessibility cache, which
    // deletes it when its object is destroyed, so the destructor deletes nothing.
    if (!FBar) {
        auto *self = const_cast<TAnnouncer *>(this);
        FBar = new TStatusBarAccessible(self);
        QAccessible::registerAccessibleInterface(FBar);
        for (int i = 0; i < Notifications; ++i) {
            FNotes[i] = new TNotificationAccessible(self, i);
            QAccessible::registerAccessibleInterface(FNotes[i]);
        }
    }
    return FBar;
}

void TAnnouncer::Announce(const QString &text)
{
    // FLast starts at 0, so the slots are filled in the order 1, 2, 0, and the fourth announcement
    // overwrites the first. The text is stored before the check for a reader, so Text() is right
    // without one.
    FLast = (FLast + 1) % Notifications;
    FTexts[FLast] = text;
    if (!QAccessible::isActive())
        return;
    // FNotes holds null pointers until this has run.
    Interface();
    QAccessibleInterface *note = FNotes[FLast];
    AnnounceBy(note, text);
}
