#include "sources/qt/open_commands.h"

#include <QFile>

#include <filesystem>
#include <vector>

#include "sources/file_readers.h"

namespace orsel {

namespace {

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

OpenOutcome RunOpenCommand(OpenKind kind, FileChooser& chooser, OpenCommandHost& host,
                           LoadObserver& observer, std::string& currentRxTime) {
    const FileSelection selection = chooser.chooseFiles(DialogSetupFor(kind));
    if (selection.outcome == FileSelection::Outcome::Cancelled) return OpenOutcome::Cancelled;
    if (selection.outcome == FileSelection::Outcome::TooLong) return OpenOutcome::TooManyFiles;
    // Only a confirmed selection replaces what the window holds.
    host.prepareForLoad();

    // This command's own copy: a command started during a yield cannot change it.
    const QStringList files = LoadOrder(selection.paths);
    host.showFileList(files);
    for (const QString& file : files) {
        host.openingFile(file);
        const std::filesystem::path path = QFile::encodeName(file).toStdString();
        if (kind == OpenKind::Kiss) {
            host.yieldToEvents();
            (void)ReadKissLog(path, currentRxTime, observer);
        } else {
            (void)ReadSatnogsCsv(path, currentRxTime, observer);
        }
    }
    return OpenOutcome::Loaded;
}

}  // namespace orsel
