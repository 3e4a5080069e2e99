#include "logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmaro {

namespace {

constexpr QSize LogoSize(302, 130);

void paintBackground(QPainter &painter)
{
    QLinearGradient sky(0, 0, LogoSize.width(), LogoSize.height());
    sky.setColorAt(0, QColor(0x0b, 0x2a, 0x4a));
    sky.setColorAt(1, QColor(0x13, 0x6f, 0x7a));
    painter.fillRect(QRect(QPoint(0, 0), LogoSize), sky);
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
        const int radius = 8 + 8 * wave;
        painter.drawArc(QRectF(92 - radius, 40 - radius, 2 * radius, 2 * radius), -40 * 16, 80 * 16);
    }
}

void paintName(QPainter &painter)
{
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(40);
    name.setBold(true);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    painter.setFont(name);
    painter.setPen(Qt::white);
    painter.drawText(QRect(110, 30, 190, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VELMARO"));

    QFont motto(QStringLiteral("DejaVu Sans"));
    motto.setPixelSize(14);
    painter.setFont(motto);
    painter.setPen(QColor(0xf2, 0xb1, 0x34));
    painter.drawText(QRect(112, 80, 190, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("systemy powiadamiania GSM"));
}

} // namespace

QPixmap velmaroLogo()
{
    QPixmap logo(LogoSize);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter);
    paintEmblem(painter);
    paintName(painter);
    return logo;
}

} // namespace velmaro
