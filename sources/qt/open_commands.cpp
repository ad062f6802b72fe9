/*
 * Runs the open commands: it picks the dialog's filters, asks for files, and loads the confirmed
 * selection file by file into one observer through the KISS or SatNOGS reader. The host is told in
 * turn that loading begins, that the window is cleared, the file list, each file before its read,
 * and each unread file. One reception-time string lives across the whole selection.
 */
#include "sources/qt/open_commands.h"

#include <QFile>

#include <filesystem>
#include <vector>

#include "sources/file_readers.h"

namespace orsel {

namespace {

// Converts the paths to locale-encoded bytes so SortForLoading works on file-system paths, then
// converts its result back to QStrings.
QStringList LoadOrder(const QStringList& chosen) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) paths.emplace_back(QFile::encodeName(path).toStdString());
    QStringList sorted;
    for (const auto& path : SortForLoading(std::move(paths))) {
        sorted << QFile::decodeName(QByteArray::fromStdString(path.string()));
    }
    return sorted;
}

}  // namespace

FileDialogSetup DialogSetupFor(OpenKind kind) {
    if (kind == OpenKind::Kiss) {
        return {{QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")}};
    }
    return {{QStringLiteral("Log Files (*.csv)"), QStringLiteral("All Files (*)")}};
}

// A count of 0 adds nothing; 1 gives " (and 1 more file)" and 3 gives " (and 3 more files)".
QString UnreadFilesText(const QString& path, const QString& reason, int more) {
    QString text = QStringLiteral("%1 could not be read: %2").arg(path, reason);
    if (more == 1) text += QStringLiteral(" (and 1 more file)");
    if (more > 1) text += QStringLiteral(" (and %1 more files)").arg(more);
    return text;
}

OpenOutcome RunOpenCommand(OpenKind kind, FileChooser& chooser, OpenCommandHost& host,
                           LoadObserver& observer) {
    FileDialogSetup setup = DialogSetupFor(kind);
    setup.folder = host.dialogFolder();
    const FileSelection selection = chooser.chooseFiles(setup);
    if (selection.outcome == FileSelection::Outcome::Cancelled) return OpenOutcome::Cancelled;
    if (selection.outcome == FileSelection::Outcome::TooLong) return OpenOutcome::TooManyFiles;
    // Only a confirmed selection replaces what the window holds.
    host.setLoading(true);
    host.prepareForLoad();

    // This command's own copies: a command or a live frame handled during a yield changes
    // neither the list nor the reception time of this selection.
    const QStringList files = LoadOrder(selection.paths);
    std::string rxTime;
    host.showFileList(files);
    QString firstUnread;
    QString firstReason;
    int unread = 0;
    for (const QString& file : files) {
        host.openingFile(file);
        const std::filesystem::path path = QFile::encodeName(file).toStdString();
        // Only KISS loads yield to the event loop, once before each file's read.
        if (kind == OpenKind::Kiss) host.yieldToEvents();
        const ReadResult result = kind == OpenKind::Kiss ? ReadKissLog(path, rxTime, observer)
                                                         : ReadSatnogsCsv(path, rxTime, observer);
        if (result.ok) continue;
        // Only the first failure's path and reason are kept; later failures only raise the count
        // shown after them.
        if (unread++ == 0) {
            firstUnread = file;
            firstReason = QString::fromLocal8Bit(result.error.c_str());
        }
        // Example: failures on the 2nd and 5th files show the 2nd file's path with "(and 1 more
        // file)" once the 5th fails.
        host.showUnreadFiles(UnreadFilesText(firstUnread, firstReason, unread - 1));
    }
    // The status line ends on the failure, not on a file named after it.
    if (unread > 0) host.showUnreadFiles(UnreadFilesText(firstUnread, firstReason, unread - 1));
    host.setLoading(false);
    return OpenOutcome::Loaded;
}

}  // namespace orsel
