#pragma once

#include <QString>
#include <QStringList>
#include <QTest>

// The preloaded fault library tells each fault it was asked for, "ARMED
// NAME", and each that acted, "FIRED NAME". A fault that never acted tested
// nothing: the probe made the call under a name the library does not wrap,
// or never made it. Each such fault fails the current test.
inline void CheckFaultsFired(const QString &probeOutput)
{
    QStringList armed, fired;
    for (const QString &line : probeOutput.split(u'\n')) {
        if (line.startsWith(u"ARMED "))
            armed.append(line.mid(6));
        else if (line.startsWith(u"FIRED "))
            fired.append(line.mid(6));
    }
    for (const QString &fault : std::as_const(armed))
        if (!fired.contains(fault))
            QTest::qFail(qPrintable(QStringLiteral("the fault %1 was armed but never fired").arg(fault)), __FILE__,
                         __LINE__);
}
