// A stand-in for the desktop's settings portal on a test's own session bus.
// It knows one setting, the colour scheme (0 no preference, 1 dark, 2 light),
// starting from its argument; a call on /test SetColorScheme changes it and
// tells every listener, as the portal does when the player switches.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

using TSettingsMap = QMap<QString, QVariantMap>;
Q_DECLARE_METATYPE(TSettingsMap)

namespace {

const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString ColorScheme = QStringLiteral("color-scheme");

} // namespace

class TSettingsPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ Version CONSTANT)

public:
    explicit TSettingsPortal(uint scheme)
        : FScheme(scheme)
    {
    }

    uint Version() const { return 2; }

    void Change(uint scheme)
    {
        FScheme = scheme;
        emit SettingChanged(Appearance, ColorScheme, QDBusVariant(FScheme));
    }

public slots:
    // The first version's answer comes wrapped in one variant too many.
    QDBusVariant Read(const QString &name, const QString &key)
    {
        return QDBusVariant(QVariant::fromValue(ReadOne(name, key)));
    }

    QDBusVariant ReadOne(const QString &name, const QString &key)
    {
        if (name != Appearance || key != ColorScheme) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(FScheme);
    }

    TSettingsMap ReadAll(const QStringList &names)
    {
        TSettingsMap all;
        // No names, or an empty one, asks for everything.
        const bool every = names.isEmpty() || names.contains(QString());
        if (every || names.contains(Appearance))
            all[Appearance][ColorScheme] = FScheme;
        return all;
    }

signals:
    void SettingChanged(const QString &name, const QString &key, const QDBusVariant &value);

private:
    uint FScheme;
};

class TPortalControl : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.zorvane.TestPortal")

public:
    explicit TPortalControl(TSettingsPortal &portal)
        : FPortal(portal)
    {
    }

public slots:
    void SetColorScheme(uint scheme) { FPortal.Change(scheme); }

private:
    TSettingsPortal &FPortal;
};

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<TSettingsMap>();
    // For the signal, which the bus relays only with its types known.
    qRegisterMetaType<QDBusVariant>();
    const uint scheme = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt() : 0;
    TSettingsPortal portal(scheme);
    TPortalControl control(portal);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                | QDBusConnection::ExportAllProperties)
        || !bus.registerObject(QStringLiteral("/test"), &control, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        qCritical("settings portal: cannot serve on the session bus: %s", qPrintable(bus.lastError().message()));
        return 1;
    }
    return application.exec();
}

#include "settings_portal.moc"
