// The floor for the start-up benchmark: about the least a Qt Widgets program
// does to show the game's window, written plainly: a 795 x 609 JPEG in a
// label, the same menu bar, 25 frames, two hidden labels and a 500 ms timer.
// FirstIdleProbe.cpp ends it at the first idle moment after the first paint.
//
//   ./build/bench/bench_floor PICTURE.jpg

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PICTURE.jpg\n", argv[0]);
        return 2;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zorvane by Quillmere"));

    QMenu *game = window.menuBar()->addMenu(QStringLiteral("&Game"));
    game->addAction(QStringLiteral("&New random game"), QKeySequence(Qt::Key_R));
    game->addAction(QStringLiteral("&Clear grid"), QKeySequence(Qt::Key_Delete));
    game->addSeparator();
    game->addAction(QStringLiteral("&Load grid..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    game->addAction(QStringLiteral("&Save grid..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    game->addSeparator();
    game->addAction(QStringLiteral("&Design mode"))->setCheckable(true);
    game->addSeparator();
    game->addAction(QStringLiteral("E&xit"), QKeySequence(Qt::Key_Escape));
    window.menuBar()->addMenu(QStringLiteral("&Help"))->addAction(QStringLiteral("&About"));

    auto *client = new QWidget;
    client->setFixedSize(795, 609);
    auto *picture = new QLabel(client);
    picture->setGeometry(0, 0, 795, 609);
    picture->setPixmap(QPixmap(QString::fromLocal8Bit(argv[1])));
    for (int i = 0; i < 25; ++i) {
        auto *frame = new QFrame(client);
        frame->setGeometry(184 + 87 * (i % 5), 88 + 87 * (i / 5), 81, 81);
        frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, QColor(192, 192, 192));
        frame->setPalette(palette);
    }
    auto *moves = new QLabel(QStringLiteral("x moves"), client);
    moves->setGeometry(8, 8, 59, 19);
    moves->hide();
    auto *time = new QLabel(QStringLiteral("xx:xx"), client);
    time->setGeometry(749, 8, 38, 19);
    time->hide();
    window.setCentralWidget(client);

    QTimer timer;
    timer.start(500);
    window.show();
    return application.exec();
}
