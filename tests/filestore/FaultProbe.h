#pragma once

#include <QProcessEnvironment>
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

// The probe's environment with faults, and with the fault library preloaded
// unless library is empty (a command that preloads it itself). The sanitizer
// runtime wants to come first among the libraries; the preloaded one hands
// every call on to it.
inline QProcessEnvironment FaultEnvironment(const QProcessEnvironment &faults, const QString &library)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(faults);
    if (!library.isEmpty())
        environment.insert(QStringLiteral("LD_PRELOAD"), library);
    QStringList asan = environment.value(QStringLiteral("ASAN_OPTIONS")).split(u':', Qt::SkipEmptyParts);
    asan.append(QStringLiteral("verify_asan_link_order=0"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan.join(u':'));
    return environment;
}
