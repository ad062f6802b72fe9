// Renders the program's SVG icon into square PNG files of the given sizes, for the icon theme.
// Usage: render_icon SVG OUTDIR NAME SIZE...  (writes OUTDIR/SIZExSIZE/NAME.png)

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char* argv[]) {
    // The offscreen platform lets the tool run without a display; a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // Program name, SVG, OUTDIR, NAME and at least one size make five arguments.
    if (args.size() < 5) {
        err << "usage: render_icon SVG OUTDIR NAME SIZE...\n";
        return 2;
    }
    QSvgRenderer renderer(args[1]);
    if (!renderer.isValid()) {
        err << "render_icon: cannot read " << args[1] << "\n";
        return 1;
    }
    // Each size is checked as it comes, so a bad size stops the run after the earlier sizes were
    // already written.
    for (qsizetype k = 4; k < args.size(); ++k) {
        bool ok = false;
        const int size = args[k].toInt(&ok);
        if (!ok || size <= 0) {
            err << "render_icon: bad size " << args[k] << "\n";
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised data; the fill keeps the margins around the picture
        // transparent.
        image.fill(Qt::transparent);
        {
            // The painter lives in this block so that painting has ended before the image is
            // saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            // Keep the picture's proportions, centred in the square.
            QSizeF picture = renderer.defaultSize();
            picture.scale(size, size, Qt::KeepAspectRatio);
            // A 200x100 picture at size 64 scales to 64x32 and is placed at (0, 16).
            const QRectF target((size - picture.width()) / 2, (size - picture.height()) / 2,
                                picture.width(), picture.height());
            renderer.render(&painter, target);
        }
        // "%2" appears twice, so size 64 gives "OUTDIR/64x64".
        const QString folder = QStringLiteral("%1/%2x%2").arg(args[2]).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, args[3]);
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            err << "render_icon: cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
