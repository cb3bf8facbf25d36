// A stand-in for the desktop's settings portal on a test's own session bus.
// It knows the colour scheme (0 no preference, 1 dark, 2 light), starting
// from its first argument, and the settings that the further arguments give
// as GROUP.KEY=u:NUMBER or GROUP.KEY=b:true|false. A call on /test
// SetColorScheme or Set changes one and tells every listener, as the portal
// does when the player switches.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

#include <utility>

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
    explicit TSettingsPortal(TSettingsMap settings)
        : FSettings(std::move(settings))
    {
    }

    uint Version() const { return 2; }

    void Change(const QString &group, const QString &key, const QVariant &value)
    {
        FSettings[group][key] = value;
        emit SettingChanged(group, key, QDBusVariant(value));
    }

public slots:
    // The first version's answer comes wrapped in one variant too many.
    QDBusVariant Read(const QString &name, const QString &key)
    {
        return QDBusVariant(QVariant::fromValue(ReadOne(name, key)));
    }

    QDBusVariant ReadOne(const QString &name, const QString &key)
    {
        if (!FSettings.value(name).contains(key)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(FSettings.value(name).value(key));
    }

    TSettingsMap ReadAll(const QStringList &names)
    {
        // No names, or an empty one, asks for everything.
        if (names.isEmpty() || names.contains(QString()))
            return FSettings;
        TSettingsMap some;
        for (const QString &name : names)
            if (FSettings.contains(name))
                some[name] = FSettings.value(name);
        return some;
    }

signals:
    void SettingChanged(const QString &name, const QString &key, const QDBusVariant &value);

private:
    TSettingsMap FSettings;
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
    void SetColorScheme(uint scheme) { FPortal.Change(Appearance, ColorScheme, scheme); }
    void Set(const QString &group, const QString &key, const QDBusVariant &value)
    {
        FPortal.Change(group, key, value.variant());
    }

private:
    TSettingsPortal &FPortal;
};

namespace {

// GROUP.KEY=u:NUMBER or GROUP.KEY=b:true|false.
bool AddSetting(TSettingsMap &settings, const QString &argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    const qsizetype dot = argument.lastIndexOf(QLatin1Char('.'), equals);
    const QString value = argument.mid(equals + 1);
    if (equals < 0 || dot < 0)
        return false;
    QVariant typed;
    if (value.startsWith(QLatin1String("u:")))
        typed = value.mid(2).toUInt();
    else if (value == QLatin1String("b:true") || value == QLatin1String("b:false"))
        typed = value == QLatin1String("b:true");
    else
        return false;
    settings[argument.left(dot)][argument.mid(dot + 1, equals - dot - 1)] = typed;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    qDBusRegisterMetaType<TSettingsMap>();
    // For the signal, which the bus relays only with its types known.
    qRegisterMetaType<QDBusVariant>();
    TSettingsMap settings;
    settings[Appearance][ColorScheme] = argc > 1 ? QString::fromLocal8Bit(argv[1]).toUInt() : 0u;
    for (int i = 2; i < argc; ++i) {
        if (!AddSetting(settings, QString::fromLocal8Bit(argv[i]))) {
            qCritical("settings portal: cannot read the setting %s", argv[i]);
            return 1;
        }
    }
    TSettingsPortal portal(std::move(settings));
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
