/*
 * Saves and copies a picture of the chart. ChartFileFilters and ChartFileFor turn a save dialog's
 * filter list and chosen path into a path and a format, and SuggestedChartPath proposes a PNG name
 * beside the last opened file. SaveChart renders the plot at its on-screen size into memory with
 * Render, then writes it through WriteFileReplacing. PNG is a pixmap of the widget, while SVG and
 * PDF are painted as vectors through PaintVector. CopyChart puts the same pixmap on the clipboard.
 */
#include "ui/chart/chart_export.h"

#include <qcustomplot.h>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include "export/replacing_file.h"
#include "sources/qt/local_path.h"

namespace orsel {

namespace {

struct FormatInfo {
    ChartImageFormat format;
    const char* suffix;
    const char* filter;
};

// Order is the filter order. Index 0, PNG, is also what ChartFileFor falls back to.
constexpr FormatInfo kFormats[] = {
    {ChartImageFormat::Png, "png", "PNG image (*.png)"},
    {ChartImageFormat::Svg, "svg", "SVG image (*.svg)"},
    {ChartImageFormat::Pdf, "pdf", "PDF document (*.pdf)"},
};

// Letters, digits, "-" and "." stay; every other run of characters becomes one "_".
QString FileNamePart(const QString& text) {
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9.-]+"));
    QString part = text;
    // "Battery voltage (V)" becomes "Battery_voltage_V_", and the loops below drop the trailing
    // "_" to give "Battery_voltage_V".
    part.replace(others, QStringLiteral("_"));
    while (part.startsWith(QLatin1Char('_'))) part.remove(0, 1);
    while (part.endsWith(QLatin1Char('_'))) part.chop(1);
    return part;
}

// Vector output: no pixel-grid tweaks, no cached pictures.
void PaintVector(QCustomPlot& plot, QPaintDevice& device, int width, int height) {
    QCPPainter painter;
    // A failed start returns silently. Render only notices if no bytes at all were written.
    if (!painter.begin(&device)) return;
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    // The window is the widget's pixel size, so the plot keeps its on-screen proportions on the
    // device.
    painter.setWindow(0, 0, width, height);
    plot.toPainter(&painter, width, height);
    painter.end();
}

std::optional<QByteArray> Render(QCustomPlot& plot, ChartImageFormat format) {
    const int width = plot.width();
    const int height = plot.height();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
        case ChartImageFormat::Png:
            if (!plot.toPixmap(width, height).save(&buffer, "PNG")) return std::nullopt;
            break;
        case ChartImageFormat::Svg: {
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(QSize(width, height));
            svg.setViewBox(QRect(0, 0, width, height));
            svg.setTitle(QStringLiteral("ORSEL telemetry chart"));
            PaintVector(plot, svg, width, height);
            buffer.close();
            // In pixels, not in the generator's millimetres, so that every reader shows the
            // picture at the size it had on screen.
            static const QRegularExpression size(
                QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\""));
            bytes =
                QString::fromUtf8(bytes)
                    .replace(
                        size,
                        QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(width).arg(height))
                    .toUtf8();
            break;
        }
        case ChartImageFormat::Pdf: {
            QPdfWriter pdf(&buffer);
            pdf.setCreator(QStringLiteral("ORSEL Telemetry Decoder"));
            pdf.setResolution(96);
            // The page is exactly width × height points with no margins, so the chart fills it.
            pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point,
                                                    QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF()));
            PaintVector(plot, pdf, width, height);
            break;
        }
    }
    buffer.close();
    // Any format that produced no bytes counts as a failure.
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

}  // namespace

QStringList ChartFileFilters() {
    QStringList filters;
    for (const FormatInfo& f : kFormats) filters << QString::fromLatin1(f.filter);
    return filters;
}

ChartFile ChartFileFor(const QString& chosenPath, int filterIndex) {
    // The typed suffix wins, compared in lower case. "plot.SVG" is kept as it is and saved as SVG,
    // whatever filter was chosen.
    const QString suffix = QFileInfo(chosenPath).suffix().toLower();
    for (const FormatInfo& f : kFormats) {
        if (suffix == QLatin1String(f.suffix)) return {chosenPath, f.format};
    }
    // Otherwise the filter's suffix is appended, so "plot" with filter 2 becomes "plot.pdf". An
    // index outside 0..2 falls back to PNG.
    const FormatInfo& chosen = kFormats[filterIndex >= 0 && filterIndex < 3 ? filterIndex : 0];
    return {chosenPath + QLatin1Char('.') + QLatin1String(chosen.suffix), chosen.format};
}

// A last opened file pass.log with series Vbat and Ibat gives pass_Vbat+Ibat.png in that file's
// folder. With no file opened, the name starts with "chart" and the folder is the home folder.
QString SuggestedChartPath(const QString& lastOpenedPath, const QStringList& seriesNames) {
    const QFileInfo opened(lastOpenedPath);
    const QString folder = lastOpenedPath.isEmpty() ? QDir::homePath() : opened.absolutePath();
    QStringList parts;
    for (const QString& name : seriesNames) parts << FileNamePart(name);
    QString stem = lastOpenedPath.isEmpty() ? QStringLiteral("chart") : opened.completeBaseName();
    if (!parts.isEmpty()) stem += QLatin1Char('_') + parts.join(QLatin1Char('+'));
    return QDir(folder).filePath(stem + QStringLiteral(".png"));
}

// Returns an error text, or nothing on success.
std::optional<QString> SaveChart(QCustomPlot& plot, const ChartFile& file) {
    const std::optional<QByteArray> bytes = Render(plot, file.format);
    if (!bytes) return QStringLiteral("the picture could not be made");
    // Written as the exports are: the old file stays whole until the new one is complete.
    const FileResult result = WriteFileReplacing(
        LocalPath(file.path), {bytes->constData(), static_cast<std::size_t>(bytes->size())});
    if (!result.ok()) return QString::fromLocal8Bit(result.error.c_str());
    return std::nullopt;
}

void CopyChart(QCustomPlot& plot) {
    // The same widget-sized pixmap that a PNG save writes.
    QGuiApplication::clipboard()->setImage(plot.toPixmap(plot.width(), plot.height()).toImage());
}

}  // namespace orsel
