#include "TDarkStyle.h"

#include "TContrast.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

#include <cmath>

namespace {

// The widget classes a platform theme may give palettes of their own (the
// GTK one gives every one of them a light one), which would keep them light
// under a dark application palette.
const char *const ThemedClasses[] = {
    "QToolButton", "QAbstractButton", "QCheckBox", "QRadioButton", "QHeaderView",
    "QAbstractItemView", "QMessageBoxLabel", "QTabBar", "QLabel", "QGroupBox",
    "QMenu", "QMenuBar", "QTextEdit", "QTextControl", "QLineEdit",
};
// Cells draw their bevel in the palette's light and dark; they keep the light one's.
const char *const CellClass = "TPanel";

// Relative luminance, as contrast ratios are reckoned.
double Luminance(const QColor &colour)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// The dark variant of an icon theme drawn for light colours, where one is installed.
QString DarkSibling(const QString &theme)
{
    if (theme.isEmpty() || theme.endsWith(QLatin1String("-dark"), Qt::CaseInsensitive))
        return {};
    const QStringList paths = QIcon::themeSearchPaths();
    for (const QString &path : paths)
        for (const QString &suffix : {QStringLiteral("-dark"), QStringLiteral("-Dark")})
            if (QFileInfo::exists(path + QLatin1Char('/') + theme + suffix + QStringLiteral("/index.theme")))
                return theme + suffix;
    return {};
}

QColor Mixed(const QColor &from, const QColor &to, qreal share)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                            from.greenF() + (to.greenF() - from.greenF()) * share,
                            from.blueF() + (to.blueF() - from.blueF()) * share);
}

// Fusion outlines a check box a shade darker than the window, which on dark
// colours is the shade of the menu itself: a menu entry's empty check box
// vanished. It gets an outline between the menu's colour and its text's.
class TMenuCheckStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox || !qobject_cast<const QMenu *>(widget)
            || !TDarkStyle::IsDark(option->palette)
            || baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
            return;
        const QPalette &palette = option->palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Mixed(palette.color(QPalette::Base), palette.color(QPalette::Text), 0.45));
        painter->setBrush(Qt::NoBrush);
        // Over Fusion's own outline.
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
};

} // namespace

TDarkStyle::TDarkStyle(QObject *parent)
    : QObject(parent)
{
    if (!dynamic_cast<TMenuCheckStyle *>(QApplication::style()))
        QApplication::setStyle(new TMenuCheckStyle(QApplication::style()));
    // A theme that changes at run time puts its own palettes back.
    qApp->installEventFilter(this);
    connect(&TContrast::Instance(), &TContrast::Changed, this, &TDarkStyle::Follow);
    KeepCellsLight();
    FollowIconTheme();
}

TDarkStyle::~TDarkStyle()
{
    GiveBack();
    if (!FLightIconTheme.isEmpty())
        QIcon::setThemeName(FLightIconTheme);
}

void TDarkStyle::SetDesktopPrefersDark(bool dark)
{
    if (dark == FDesktopPrefersDark)
        return;
    FDesktopPrefersDark = dark;
    Follow();
}

bool TDarkStyle::IsDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QPalette TDarkStyle::DarkPalette(const QPalette &light, bool highContrast)
{
    const QColor window = highContrast ? QColor(0, 0, 0) : QColor(53, 53, 53);
    const QColor base = highContrast ? QColor(0, 0, 0) : QColor(42, 42, 42);
    const QColor text = highContrast ? QColor(255, 255, 255) : QColor(238, 238, 238);
    // At higher contrast, disabled texts read at 4.5 : 1 too, and frames show.
    const QColor disabledText = highContrast ? QColor(150, 150, 150) : QColor(127, 127, 127);
    QPalette dark = highContrast
                        ? QPalette(text, window, QColor(200, 200, 200), QColor(150, 150, 150), QColor(170, 170, 170), text, base)
                        : QPalette(text, window, window.lighter(150), window.darker(160), window.darker(130), text, base);
    dark.setColor(QPalette::Midlight, highContrast ? QColor(185, 185, 185) : window.lighter(125));
    dark.setColor(QPalette::Shadow, highContrast ? QColor(150, 150, 150) : QColor(20, 20, 20));
    dark.setColor(QPalette::AlternateBase, highContrast ? QColor(24, 24, 24) : QColor(48, 48, 48));
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    QColor placeholder = text;
    placeholder.setAlpha(128);
    dark.setColor(QPalette::PlaceholderText, placeholder);
    // The desktop's accent stays.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor accent = light.color(group, QPalette::Highlight);
        dark.setColor(group, QPalette::Highlight, accent);
        // At higher contrast, black text on an accent it reads better on than white.
        const bool blackReadsBetter = (Luminance(accent) + 0.05) / 0.05 > 1.05 / (Luminance(accent) + 0.05);
        dark.setColor(group, QPalette::HighlightedText, highContrast && blackReadsBetter ? Qt::black : Qt::white);
    }
    dark.setColor(QPalette::Link, light.color(QPalette::Highlight).lighter(140));
    dark.setColor(QPalette::LinkVisited, light.color(QPalette::Highlight).lighter(120));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        dark.setColor(QPalette::Disabled, role, disabledText);
    dark.setColor(QPalette::Disabled, QPalette::Base, window);
    dark.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return dark;
}

void TDarkStyle::Follow()
{
    if (FChanging)
        return;
    FChanging = true;
    GiveBack();
    if (FDesktopPrefersDark && !IsDark(QApplication::palette()))
        Apply();
    KeepCellsLight();
    FollowIconTheme();
    FChanging = false;
}

void TDarkStyle::Apply()
{
    const QPalette light = QApplication::palette();
    FLight.clear();
    FLight.emplace_back(nullptr, light);
    for (const char *name : ThemedClasses)
        FLight.emplace_back(name, QApplication::palette(name));
    FDark = DarkPalette(light, TContrast::Instance().High());
    // At run time the application's palette takes every class's palette with it.
    QApplication::setPalette(FDark);
    for (const char *name : ThemedClasses)
        QApplication::setPalette(FDark, name);
    FApplied = true;
}

void TDarkStyle::GiveBack()
{
    if (!FApplied)
        return;
    FApplied = false;
    // Unset: the theme's palette as it is now.
    QApplication::setPalette(QPalette());
    for (const auto &[name, palette] : FLight)
        if (name)
            QApplication::setPalette(palette, name);
    FLight.clear();
}

void TDarkStyle::KeepCellsLight()
{
    const QPalette now = QApplication::palette();
    QPalette cells = now;
    if (FApplied) {
        cells = FLight.front().second;
    } else if (IsDark(now)) {
        // A theme's own dark colours: the light bevel of Qt's own palette.
        cells.setColor(QPalette::Light, QColor(255, 255, 255));
        cells.setColor(QPalette::Dark, QColor(159, 159, 159));
    }
    const QPalette current = QApplication::palette(CellClass);
    if (current.color(QPalette::Light) != cells.color(QPalette::Light)
        || current.color(QPalette::Dark) != cells.color(QPalette::Dark))
        QApplication::setPalette(cells, CellClass);
}

void TDarkStyle::FollowIconTheme()
{
    const bool dark = IsDark(QApplication::palette());
    if (dark && FLightIconTheme.isEmpty()) {
        const QString sibling = DarkSibling(QIcon::themeName());
        if (!sibling.isEmpty()) {
            FLightIconTheme = QIcon::themeName();
            QIcon::setThemeName(sibling);
        }
    } else if (!dark && !FLightIconTheme.isEmpty()) {
        QIcon::setThemeName(FLightIconTheme);
        FLightIconTheme.clear();
    }
}

bool TDarkStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != qApp || event->type() != QEvent::ApplicationPaletteChange || FChanging)
        return false;
    // Looked at once Qt has finished with the theme's palettes, which a
    // theme changing at run time puts back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FChanging)
                return;
            FChanging = true;
            const QPalette now = QApplication::palette();
            if (FApplied
                && (now.color(QPalette::Window) != FDark.color(QPalette::Window)
                    || now.color(QPalette::WindowText) != FDark.color(QPalette::WindowText))) {
                // The theme put an application palette of its own over ours,
                // which took every class's palette with it. Decided afresh for
                // the whole program, whichever of the desktop's notifications
                // came first: the theme's dark as it is, or ours over its light.
                FApplied = false;
                FLight.clear();
                if (FDesktopPrefersDark && !IsDark(now))
                    Apply();
            } else {
                for (auto &[name, palette] : FLight) {
                    if (!name || QApplication::palette(name).color(QPalette::Window) == FDark.color(QPalette::Window))
                        continue;
                    palette = QApplication::palette(name);
                    QApplication::setPalette(FDark, name);
                }
            }
            KeepCellsLight();
            FollowIconTheme();
            FChanging = false;
        },
        Qt::QueuedConnection);
    return false;
}
