/*
 * Paints the program's icon into a square image of any size, laid out once on a 64-unit grid and
 * scaled to the size asked for. Four layers are painted in a fixed order, each over the last: the
 * tile, the folder, the card, then the arrow. ProgramIcon draws the same picture at seven sizes
 * into one QIcon, so each size is drawn for itself rather than scaled from another.
 */
#include "ui/ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zuzozav {
namespace {

// The drawing is laid out on a 64 x 64 grid and scaled.
constexpr qreal kGrid = 64.0;

void DrawTile(QPainter& painter) {
    QLinearGradient blue(0, 0, 0, kGrid);
    blue.setColorAt(0.0, QColor(0x3a, 0x86, 0xc8));
    blue.setColorAt(1.0, QColor(0x1d, 0x4f, 0x80));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blue);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
}

// The outline with its tab is filled first, then a rectangle over its lower part, with the same
// pen and a second brush, forms the folder's front.
void DrawFolder(QPainter& painter) {
    QPainterPath folder;
    folder.moveTo(8, 30);
    folder.lineTo(8, 54);
    folder.lineTo(48, 54);
    folder.lineTo(48, 34);
    folder.lineTo(26, 34);
    folder.lineTo(22, 30);
    folder.closeSubpath();
    painter.setPen(QPen(QColor(0x9a, 0x62, 0x10), 1.2));
    painter.setBrush(QColor(0xf2, 0xb3, 0x3d));
    painter.drawPath(folder);
    painter.setBrush(QColor(0xf7, 0xc8, 0x5e));
    painter.drawRect(QRectF(8, 38, 40, 16));
}

void DrawCard(QPainter& painter) {
    painter.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.0));
    painter.setBrush(QColor(0xfb, 0xfb, 0xf6));
    painter.drawRect(QRectF(28, 10, 28, 36));
    painter.setPen(QPen(QColor(0x1d, 0x4f, 0x80), 2.0, Qt::SolidLine, Qt::FlatCap));
    for (int row = 0; row < 5; ++row) {
        const qreal y = 17 + row * 6;
        painter.drawLine(QPointF(32, y), QPointF(row % 2 == 0 ? 52 : 46, y));
    }
}

void DrawArrow(QPainter& painter) {
    QPainterPath arrow;
    arrow.moveTo(15, 8);
    arrow.lineTo(21, 8);
    arrow.lineTo(21, 17);
    arrow.lineTo(26, 17);
    arrow.lineTo(18, 26);
    arrow.lineTo(10, 17);
    arrow.lineTo(15, 17);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0x0e, 0x3a, 0x14), 1.0));
    painter.setBrush(QColor(0x5c, 0xc8, 0x5a));
    painter.drawPath(arrow);
}

} // namespace

QImage DrawProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid maps onto the image: a size of 48 gives a factor of 0.75, so the 60-unit tile is 45
    // pixels wide.
    painter.scale(size / kGrid, size / kGrid);
    DrawTile(painter);
    DrawFolder(painter);
    DrawCard(painter);
    DrawArrow(painter);
    return image;
}

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(DrawProgramIcon(size)));
    }
    return icon;
}

} // namespace zuzozav
