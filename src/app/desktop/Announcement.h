#pragma once

class QAccessibleInterface;
class QString;

// Has a screen reader speak text, made by note, a notification that carries
// it as its name. Qt 6.8 has announcements, which the newer screen readers
// speak as they are; before it, the notification is shown anew.
void AnnounceBy(QAccessibleInterface *note, const QString &text);
