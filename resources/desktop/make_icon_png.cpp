// Renders the application icon, drawn once as SVG, into the PNG sizes that
// desktops and the program's own windows use:
//   make_icon_png <icon.svg> <output.png> <size>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    bool sizeOk = false;
    const int size = args.size() == 4 ? args.at(3).toInt(&sizeOk) : 0;
    if (!sizeOk || size <= 0) {
        QTextStream(stderr) << "usage: make_icon_png <icon.svg> <output.png> <size>\n";
        return 1;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        QTextStream(stderr) << "make_icon_png: cannot read " << args.at(1) << '\n';
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        svg.render(&painter);
    }
    if (!image.save(args.at(2), "PNG")) {
        QTextStream(stderr) << "make_icon_png: cannot write " << args.at(2) << '\n';
        return 1;
    }
    return 0;
}
