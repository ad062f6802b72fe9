/*
 * Turns an open command, or a list of paths, into an ordered load. RunOpenCommand asks the chooser
 * for files of one kind and sorts them. LoadFileSelection splits paths by reader, putting KISS
 * logs before SatNOGS exports. Both hand their list to LoadFiles, which marks the window as
 * loading and reads each file with one shared reception time. It then shows per-file summaries,
 * plus a total for several files, and ends on the first failure's message.
 */
#include "ui/open_commands.h"

#include <filesystem>
#include <vector>

#include "core/byte_text.h"
#include "sources/file_readers.h"
#include "sources/file_selection.h"
#include "sources/qt/local_path.h"
#include "ui/window_model.h"

namespace orsel {

namespace {

struct FileToLoad {
    QString path;
    OpenKind kind;
};

void Append(std::vector<FileToLoad>& files, const std::vector<std::filesystem::path>& paths,
            OpenKind kind) {
    // Paths are kept in display form for the window's lists; LocalPath turns them back into file
    // system paths when they are read.
    for (const auto& path : paths) files.push_back({DisplayPath(path.string()), kind});
}

std::vector<FileToLoad> LoadOrder(const QStringList& chosen, OpenKind kind) {
    std::vector<std::filesystem::path> paths;
    paths.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QString& path : chosen) paths.push_back(LocalPath(path));
    std::vector<FileToLoad> files;
    Append(files, SortForLoading(std::move(paths)), kind);
    return files;
}

// Replaces what the window holds with the files, loaded one after another in this order.
void LoadFiles(const std::vector<FileToLoad>& files, WindowModel& window, LoadObserver& observer) {
    // Set first, so drops and openFiles are refused while files are read, even during a yield; it
    // is cleared only at the very end.
    window.setLoading(true);
    window.prepareForLoad();
    // This selection's own reception time: a command or a live frame handled during a yield
    // does not change it.
    ReceptionTime rxTime;
    QStringList list;
    for (const FileToLoad& file : files) list << file.path;
    window.showFileList(list);
    QString firstUnread;
    QString firstReason;
    int unread = 0;
    LoadCounts total;
    for (const FileToLoad& file : files) {
        window.openingFile(file.path);
        const std::filesystem::path path = LocalPath(file.path);
        // Only KISS reads yield to the event loop, once before each file.
        if (file.kind == OpenKind::Kiss) window.yieldToEvents();
        const ReadResult result = file.kind == OpenKind::Kiss
                                      ? ReadKissLog(path, rxTime, observer)
                                      : ReadSatnogsCsv(path, rxTime, observer);
        total += result.counts;
        if (const auto line = LoadSummaryText(file.path.toStdString(), result.counts))
            window.showLoadSummary(QString::fromStdString(*line));
        if (result.ok) {
            window.fileRead(file.path);
            continue;
        }
        // True only for the first failure, whose path and reason are kept. With three failures,
        // the text names the first and adds "(and 2 more files)".
        if (unread++ == 0) {
            firstUnread = file.path;
            firstReason = QString::fromLocal8Bit(result.error.c_str());
        }
    }
    // The total line appears only when more than one file was chosen.
    if (files.size() > 1) {
        if (const auto line = LoadSummaryText(GroupedNumber(files.size()) + " files", total))
            window.showLoadSummary(QString::fromStdString(*line));
    }
    // The status line ends on the failure, not on a file named after it.
    if (unread > 0) window.showUnreadFiles(UnreadFilesText(firstUnread, firstReason, unread - 1));
    window.setLoading(false);
}

}  // namespace

FileDialogSetup DialogSetupFor(OpenKind kind) {
    if (kind == OpenKind::Kiss) {
        return {{QStringLiteral("KISS Files (*.kss)"), QStringLiteral("All Files (*)")}, {}};
    }
    return {{QStringLiteral("Log Files (*.csv)"), QStringLiteral("All Files (*)")}, {}};
}

QString UnreadFilesText(const QString& path, const QString& reason, int more) {
    QString text = QStringLiteral("%1 could not be read: %2").arg(path, reason);
    // more of 0 or below adds nothing to the text.
    if (more == 1) text += QStringLiteral(" (and 1 more file)");
    if (more > 1) text += QStringLiteral(" (and %1 more files)").arg(more);
    return text;
}

OpenOutcome RunOpenCommand(OpenKind kind, FileChooser& chooser, WindowModel& window,
                           LoadObserver& observer) {
    FileDialogSetup setup = DialogSetupFor(kind);
    setup.folder = window.dialogFolder();
    const FileSelection selection = chooser.chooseFiles(setup);
    // Cancelling or an over-long selection returns before setLoading, so the window is left
    // untouched.
    if (selection.outcome == FileSelection::Outcome::Cancelled) return OpenOutcome::Cancelled;
    if (selection.outcome == FileSelection::Outcome::TooLong) return OpenOutcome::TooManyFiles;
    // Only a confirmed selection replaces what the window holds; the list is this command's
    // own copy, which a command started during a yield cannot change.
    LoadFiles(LoadOrder(selection.paths, kind), window, observer);
    return OpenOutcome::Loaded;
}

void LoadFileSelection(const QStringList& files, WindowModel& window, LoadObserver& observer) {
    // An empty list returns before any window state changes.
    if (files.isEmpty()) return;
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files) paths.push_back(LocalPath(file));
    const ReaderSelection split = SplitByReader(paths);
    std::vector<FileToLoad> ordered;
    // KISS logs are loaded before SatNOGS exports, each group in the order SplitByReader gives.
    Append(ordered, split.kissLogs, OpenKind::Kiss);
    Append(ordered, split.satnogsExports, OpenKind::Satnogs);
    LoadFiles(ordered, window, observer);
}

}  // namespace orsel
