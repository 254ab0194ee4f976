// A test tool for the real program under Xvfb: the picture of one of its windows, and what the
// tests read from it.
//   valdorin_grab save WINDOW OUT.png  the window's picture, as the screen shows it
//   valdorin_grab rows WINDOW X        the grid's channel cells that show whole at column X of
//                                      the window: runs of the cell colour exactly one row
//                                      high; prints "rows N top Y" (Y: where the first starts)
//   valdorin_grab small IN.png OUT.png a copy in at most 256 colours, for the manual
//   valdorin_grab differ A.png B.png   exit 0 when the two pictures differ, 1 when they are equal
//   valdorin_grab widest               prints "widest W scrollbar S": the longest time
//                                      signature entry in the main window's font, and the width
//                                      of a scroll bar, in pixels

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/StringGrid.h"
#include "core/Tempo.h"

namespace {

QImage grab(const char* window) {
    const WId id = std::stoul(window, nullptr, 0);
    return QGuiApplication::primaryScreen()->grabWindow(id).toImage();
}

int usage() {
    std::fprintf(stderr, "usage: valdorin_grab save|rows|differ|widest ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "save" && argc == 4)
        return grab(argv[2]).save(argv[3], "PNG") ? 0 : 1;
    if (mode == "small" && argc == 4)
        return QImage(argv[2])
                       .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
                       .save(argv[3], "PNG", 0)
                   ? 0
                   : 1;
    if (mode == "differ" && argc == 4)
        return QImage(argv[2]) != QImage(argv[3]) ? 0 : 1;
    if (mode == "rows" && argc == 4) {
        const QImage picture = grab(argv[2]);
        const int x = std::stoi(argv[3]);
        const QRgb cell = app.palette().color(QPalette::ToolTipBase).rgb();
        // A whole row is its fill between two grid lines.
        const int fill = valdorin::TStringGrid::kRowHeight - 2;
        int rows = 0, top = -1, run = 0;
        for (int y = 0; y <= picture.height(); ++y) {
            const bool inCell =
                y < picture.height() && x < picture.width() && picture.pixel(x, y) == cell;
            if (inCell) {
                ++run;
                continue;
            }
            if (run == fill) {
                ++rows;
                if (top < 0)
                    top = y - run;
            }
            run = 0;
        }
        std::printf("rows %d top %d\n", rows, top);
        return 0;
    }
    if (mode == "widest" && argc == 2) {
        QFont font = QApplication::font();
        font.setPointSize(8);  // the main window's font
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const std::string& entry : valdorin::timeSignatures())
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(entry)));
        std::printf("widest %d scrollbar %d\n", widest,
                    app.style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        return 0;
    }
    return usage();
}
