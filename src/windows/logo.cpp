/*
 * Paints the maker's logo and its emblem-only icons with QPainter instead of loading images.
 * velmaroLogo lays a diagonal gradient, the emblem and two lines of text on a 302 x 130 pixmap.
 * velmaroIcon reuses the same background and emblem painters: it scales and shifts the painter so
 * the emblem's square of logo coordinates fills the icon, and clips that square to a rounded
 * shape. velmaroWindowIcon gathers those icons at several sizes. All drawing is in fixed logo
 * coordinates, so a shape moved in paintEmblem moves in the logo and in every icon alike.
 */
#include "logo.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmaro {

namespace {

constexpr QSize LogoSize(302, 130);

// The default area is the whole logo; velmaroIcon passes only the emblem's square, so the gradient
// runs corner to corner across the icon instead of showing one slice of the logo's gradient.
void paintBackground(QPainter &painter, const QRectF &area = QRectF(QPoint(0, 0), LogoSize))
{
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0, QColor(0x0b, 0x2a, 0x4a));
    sky.setColorAt(1, QColor(0x13, 0x6f, 0x7a));
    painter.fillRect(area, sky);
}

// A shield with a bell: the alarm module, with radio waves for GSM.
void paintEmblem(QPainter &painter)
{
    QPainterPath shield;
    shield.moveTo(50, 22);
    shield.lineTo(82, 34);
    shield.cubicTo(82, 72, 68, 96, 50, 108);
    shield.cubicTo(32, 96, 18, 72, 18, 34);
    shield.closeSubpath();
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 3));
    painter.setBrush(QColor(255, 255, 255, 40));
    painter.drawPath(shield);

    QPainterPath bell;
    bell.moveTo(36, 78);
    bell.cubicTo(40, 72, 40, 52, 50, 50);
    bell.cubicTo(60, 52, 60, 72, 64, 78);
    bell.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(bell);
    painter.drawEllipse(QPointF(50, 83), 4, 4);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 3, Qt::SolidLine, Qt::RoundCap));
    for (int wave = 1; wave <= 3; ++wave) {
        // The radii are 13, 20 and 27. The widest arc's rightmost point is x = 86 + 27 = 113,
        // which stays inside the icon's square, whose right edge is at 116.
        const int radius = 6 + 7 * wave;
        // Angles are in sixteenths of a degree, so each arc starts at -40 degrees and spans 80,
        // opening to the right of the shield.
        painter.drawArc(QRectF(86 - radius, 40 - radius, 2 * radius, 2 * radius), -40 * 16, 80 * 16);
    }
}

// The largest face up to maxPixels in which the text fits the width, since
// the fonts at hand differ from machine to machine.
QFont fittingFont(const QString &text, int width, int maxPixels, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(bold);
    // Sizes step down one pixel at a time from maxPixels. If nothing fits, the loop ends with the
    // 7-pixel size still set, however wide the text is.
    for (int pixels = maxPixels; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

void paintText(QPainter &painter, const QRect &area, const QString &text, int maxPixels, bool bold)
{
    painter.setFont(fittingFont(text, area.width(), maxPixels, bold));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void paintName(QPainter &painter)
{
    painter.setPen(Qt::white);
    // Both text boxes start right of x = 116, where the emblem's square ends, and reach x = 294.
    // That leaves 8 pixels to the logo's 302-pixel edge.
    paintText(painter, QRect(118, 28, 176, 52), QStringLiteral("VELMARO"), 40, true);
    painter.setPen(QColor(0xf2, 0xb1, 0x34));
    paintText(painter, QRect(120, 80, 174, 24), QStringLiteral("systemy powiadamiania GSM"), 14, false);
}

} // namespace

QPixmap velmaroLogo()
{
    // The pixmap is not filled first, because paintBackground covers every pixel of it with the
    // gradient.
    QPixmap logo(LogoSize);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter);
    paintEmblem(painter);
    paintName(painter);
    return logo;
}

QImage velmaroIcon(int size)
{
    // The emblem with its waves fills this square of the logo.
    const QRectF emblem(12, 15, 104, 104);
    // The transparent fill keeps the corners outside the rounded clip see-through.
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / emblem.width(), size / emblem.height());
    // The translation applies in scaled units. With size 32, the scale is 32/104, so logo point
    // (12, 15) lands at (0, 0) and (116, 119) at (32, 32).
    painter.translate(-emblem.topLeft());
    QPainterPath rounded;
    rounded.addRoundedRect(emblem, 16, 16);
    painter.setClipPath(rounded);
    paintBackground(painter, emblem);
    paintEmblem(painter);
    return icon;
}

QIcon velmaroWindowIcon()
{
    QIcon icon;
    // Each size is painted on its own rather than scaled from one image, so small icons stay
    // sharp.
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(velmaroIcon(size)));
    return icon;
}

} // namespace velmaro
