#include "TDesktopPortal.h"

#include "TContrast.h"
#include "TDarkStyle.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString Appearance = QStringLiteral("org.freedesktop.appearance");
const QString ColorSchemeKey = QStringLiteral("color-scheme");
const QString ContrastKey = QStringLiteral("contrast");
const QString GnomeAccessibility = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString GnomeHighContrastKey = QStringLiteral("high-contrast");
// A desktop's portal answers at once; one that is not there must not hold up start-up.
constexpr int PortalTimeout = 500;

QVariant Unwrapped(QVariant value)
{
    // The first version of the portal wraps a value in a variant once more.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool IsOne(const QVariant &value)
{
    bool ok = false;
    return Unwrapped(value).toUInt(&ok) == 1 && ok;
}

} // namespace

TDesktopPortal::TDesktopPortal(TDarkStyle &darkStyle, QObject *parent)
    : QObject(parent)
    , FDarkStyle(darkStyle)
{
}

void TDesktopPortal::Follow()
{
    // Without a session bus, as on a bare X server, there is no one to ask,
    // and no bus to be started by asking.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Listening first, so that no change between the question and its
    // answer is missed; the slot's variant type must be known to be matched.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(PortalService, PortalPath, SettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(PortalSettingChanged(QString, QString, QDBusVariant)));
    // Both groups in one question, which every version of the portal takes;
    // a setting the desktop does not have is simply left out of the answer.
    // Answered before the first window is made, so that none shows otherwise first.
    QDBusMessage readAll = QDBusMessage::createMethodCall(PortalService, PortalPath, SettingsInterface,
                                                          QStringLiteral("ReadAll"));
    readAll << QStringList{Appearance, GnomeAccessibility};
    // A desktop's portal is started if need be; without a desktop (a bare
    // window manager, a test's bus) only one already running is asked.
    readAll.setAutoStartService(!qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP"));
    const QDBusMessage reply = bus.call(readAll, QDBus::Block, PortalTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    const auto all = reply.arguments().constFirst().value<QDBusArgument>();
    all.beginMap();
    while (!all.atEnd()) {
        QString group;
        QVariantMap values;
        all.beginMapEntry();
        all >> group >> values;
        all.endMapEntry();
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            Take(group, value.key(), value.value());
    }
    all.endMap();
}

void TDesktopPortal::PortalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    Take(group, key, QVariant::fromValue(value));
}

void TDesktopPortal::Take(const QString &group, const QString &key, const QVariant &value)
{
    if (group == Appearance && key == ColorSchemeKey) {
        FDarkStyle.SetDesktopPrefersDark(IsOne(value));
        return;
    }
    if (group == Appearance && key == ContrastKey)
        FContrastAsked = IsOne(value);
    else if (group == GnomeAccessibility && key == GnomeHighContrastKey)
        FHighContrastSwitch = Unwrapped(value).toBool();
    else
        return;
    TContrast::Instance().SetHigh(FContrastAsked || FHighContrastSwitch);
}
