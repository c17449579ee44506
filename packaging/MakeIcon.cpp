// Draws Pellory's icon for the desktop's menus (a check with its lines, the
// amount box and a signature) as PNG files of the given sizes:
//   pellory_icon OUTPUT_DIR SIZE...   writes OUTPUT_DIR/SIZExSIZE/pellory.png
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// The picture is drawn on a 256 by 256 grid and scaled to the size wanted.
QImage Draw(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 256.0, size / 256.0);

    // A second check behind the first: the stock in the printer.
    p.setPen(QPen(QColor(40, 80, 60), 5));
    p.setBrush(QColor(196, 222, 204));
    p.drawRoundedRect(QRectF(30, 44, 214, 118), 12, 12);

    // The check.
    p.setBrush(QColor(232, 246, 236));
    p.drawRoundedRect(QRectF(12, 82, 226, 128), 12, 12);

    // The payee and memo lines.
    p.setPen(QPen(QColor(70, 110, 90), 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(32, 130), QPointF(150, 130));
    p.drawLine(QPointF(32, 186), QPointF(100, 186));

    // The amount box with a dollar sign.
    p.setPen(QPen(QColor(40, 80, 60), 5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(164, 104, 60, 44), 6, 6);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(QColor(20, 60, 40));
    p.drawText(QRectF(164, 104, 60, 44), Qt::AlignCenter, QStringLiteral("$"));

    // The signature.
    QPainterPath signature;
    signature.moveTo(118, 190);
    signature.cubicTo(130, 150, 146, 150, 142, 180);
    signature.cubicTo(140, 198, 160, 160, 172, 168);
    signature.cubicTo(182, 174, 178, 192, 196, 180);
    signature.cubicTo(206, 172, 212, 176, 222, 174);
    p.setPen(QPen(QColor(30, 50, 150), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(signature);
    p.end();
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR SIZE...\n", argv[0]);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLatin1(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "pellory_icon: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = out + QStringLiteral("/%1x%1").arg(size);
        if (!QDir().mkpath(folder) || !Draw(size).save(folder + QStringLiteral("/pellory.png"), "PNG")) {
            std::fprintf(stderr, "pellory_icon: cannot write %s/pellory.png\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
