#pragma once

#include "FakeClockAndRandom.h"
#include "Placement.h"
#include "Resources.h"
#include "Startup.h"
#include "TAboutBox.h"
#include "TAnnouncer.h"
#include "TMainForm.h"
#include "TPanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

// The layout of the cells in the client area, at 96 pixels per inch.
constexpr int CellLeft = 184;
constexpr int CellTop = 88;
constexpr int CellPitch = 87;
constexpr int CellSize = 81;

const QRgb Yellow = qRgb(255, 255, 0);
const QRgb Silver = qRgb(192, 192, 192);

// A cell drawn as ever, with no focus mark: the bevel around yellow or
// silver, and nothing else. client is the client area's grab in
// Format_RGB32.
inline bool IsPlainCell(const TPanel *panel, const QImage &client)
{
    const QImage cell = client.copy(panel->geometry());
    const QRgb highlight = panel->palette().color(QPalette::Light).rgb();
    const QRgb shadow = panel->palette().color(QPalette::Dark).rgb();
    const QRgb fill = panel->IsLit() ? Yellow : Silver;
    const int last = cell.width() - 1;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x)
            if (cell.pixel(x, y) != (x == last || y == last ? shadow : x == 0 || y == 0 ? highlight : fill))
                return false;
    return true;
}

// What a modal message box showed while it was open.
struct TBoxSeen
{
    bool Closed = false;
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QStringList Buttons;
};

// A shown main window with a test clock, driven by real mouse events on its
// native window and read back from grabs, as a player sees it.
struct TFormFixture
{
    TFakeClock Clock;
    TScriptedRandom Random;
    TMainForm Form{Clock, Random};
    TAboutBox AboutBox{&Form};

    TFormFixture()
    {
        // Unscripted scrambles press nothing.
        Random.Spare = 0;
        Form.SetAboutBox(&AboutBox);
    }

    bool Show()
    {
        Form.show();
        return QTest::qWaitForWindowExposed(&Form);
    }

    QWidget *Client() const { return Form.centralWidget(); }
    TPanel *Panel(int number) const { return Form.findChild<TPanel *>(QStringLiteral("Panel%1").arg(number)); }
    QLabel *Label(int number) const { return Form.findChild<QLabel *>(QStringLiteral("Label%1").arg(number)); }

    QImage ClientImage() const { return Client()->grab().toImage(); }

    // The colour under the middle of each cell position: '#' yellow, '.' silver, '?' anything else.
    QStringList SeenGrid() const
    {
        const QImage image = ClientImage();
        const qreal scale = image.devicePixelRatio();
        QStringList rows;
        for (int row = 0; row < 5; ++row) {
            QString line;
            for (int column = 0; column < 5; ++column) {
                const QPointF middle(CellLeft + CellPitch * column + CellSize / 2.0,
                                     CellTop + CellPitch * row + CellSize / 2.0);
                const QRgb pixel = image.pixel((middle * scale).toPoint()) & RGB_MASK;
                line += pixel == (Yellow & RGB_MASK) ? QLatin1Char('#')
                        : pixel == (Silver & RGB_MASK) ? QLatin1Char('.')
                                                       : QLatin1Char('?');
            }
            rows.append(line);
        }
        return rows;
    }

    QPoint InWindow(const QWidget *target) const { return target->mapTo(&Form, target->rect().center()); }

    void Press(const QWidget *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(Form.windowHandle(), button, {}, InWindow(target));
    }
    void Release(const QWidget *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(Form.windowHandle(), button, {}, InWindow(target));
    }
    void Click(const QWidget *target, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(Form.windowHandle(), button, {}, InWindow(target));
    }
    void DoubleClick(const QWidget *target)
    {
        QTest::mouseDClick(Form.windowHandle(), Qt::LeftButton, {}, InWindow(target));
    }
    void ClickCell(int number) { Click(Panel(number)); }

    // What a modal window must be before the test acts on it: focused, as a
    // player's keys reach it, or only shown, where nothing can give it the
    // focus (a headless compositor has no seat).
    enum class TModalReady { Focused, Shown };

    // Runs action on the next modal window that opens (a dialog, a message
    // box) once it is ready. A check that fails in action closes the window,
    // so the test fails at once instead of waiting for it. The poll belongs
    // to the window, so it cannot outlive the test.
    void OnNextModal(std::function<void(QWidget *)> action, TModalReady ready = TModalReady::Focused)
    {
        auto *poll = new QTimer(&Form);
        const QDeadlineTimer deadline(10000);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, action, ready, deadline] {
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal || !IsReady(modal, ready)) {
                if (!deadline.hasExpired())
                    return;
                poll->deleteLater();
                if (modal) {
                    QTest::qFail("the modal window never received the keyboard focus", __FILE__, __LINE__);
                    Dismiss(modal);
                }
                return;
            }
            poll->stop();
            poll->deleteLater();
            action(modal);
            if (QTest::currentTestFailed() && modal && modal->isVisible())
                Dismiss(modal);
        });
        poll->start(10);
    }

    static bool IsReady(QWidget *modal, TModalReady ready)
    {
        if (!modal->isVisible())
            return false;
        if (ready == TModalReady::Shown)
            return true;
        if (!modal->isActiveWindow())
            return false;
        QWidget *focus = modal->focusWidget();
        return !focus || QApplication::focusWidget() == focus;
    }

    static void Dismiss(QWidget *modal)
    {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }

    // Runs action on the next file dialog; any other modal window is closed,
    // so that the test fails on what its dialog did not see instead of hanging.
    void OnNextFileDialog(std::function<void(QFileDialog *)> action)
    {
        OnNextModal([action](QWidget *modal) {
            if (auto *dialog = qobject_cast<QFileDialog *>(modal))
                action(dialog);
            else
                modal->close();
        });
    }

    // On the offscreen platform no window manager hands the activation back
    // to the window when a file dialog closes, as a desktop does.
    bool Reactivate()
    {
        Form.activateWindow();
        return QTest::qWaitForWindowActive(&Form);
    }

    // A key as the window system delivers it, so modality and shortcuts apply.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Form.windowHandle(), key, modifiers);
    }

    // Waits for the next modal message box, notes what it shows, runs
    // whileOpen and closes it with answer, or else with its first button.
    std::shared_ptr<TBoxSeen> AnswerNextBox(std::function<void()> whileOpen = {},
                                            std::function<void(QMessageBox *)> answer = {})
    {
        auto seen = std::make_shared<TBoxSeen>();
        OnNextModal([seen, whileOpen, answer](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                // Not the box expected: close it, so the test fails instead of hanging.
                modal->close();
                return;
            }
            seen->Title = box->windowTitle();
            seen->Text = box->text();
            seen->Icon = box->icon();
            const auto buttons = box->buttons();
            for (const QAbstractButton *button : buttons)
                seen->Buttons.append(button->text());
            if (whileOpen)
                whileOpen();
            if (answer)
                answer(box);
            else
                buttons.first()->click();
            seen->Closed = true;
        });
        return seen;
    }
};
