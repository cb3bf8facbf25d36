#pragma once

#include <QString>

#include <stdexcept>

// A failure inside a command. It ends the command; the window shows its
// message and the program carries on.
class TFailure : public std::runtime_error
{
public:
    explicit TFailure(const QString &message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// The message as the error box shows it: a closing "." is added when the
// last character sorts above ".".
QString FailureDisplayText(const QString &message);
