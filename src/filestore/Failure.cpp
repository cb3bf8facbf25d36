/*
 * Keeps failure text as UTF-8 and QString; display may add a dot.
 */
#include "Failure.h"

TFailure::TFailure(const QString &message)
    : std::runtime_error(message.toStdString())
    , FMessage(message)
{
}

QString FailureDisplayText(const QString &message)
{
    // back() needs non-empty text; "(full)" stays unchanged, as ")" sorts below ".".
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
