#include "Announcement.h"

#include <QAccessible>
#include <QString>

void AnnounceBy(QAccessibleInterface *note, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A shown notification would come after its role name there. Made by the
    // notification all the same: a reader drops an announcement that follows
    // another within a moment, unless a notification made it.
    QAccessibleAnnouncementEvent announcement(note, text);
    QAccessible::updateAccessibility(&announcement);
#else
    Q_UNUSED(text);
    // Renamed first: the reader keeps the name it read until told.
    QAccessibleEvent named(note, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(note, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#endif
}
