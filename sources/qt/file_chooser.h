#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orsel {

// What an open command asks of its file dialog.
struct FileDialogSetup {
    QStringList filters;  // "Description (*.ext)" entries; the first is chosen at the start
    QString folder;       // where the dialog opens; empty for its own choice
};

// The dialog's answer: full paths, a cancel, or a selection too long to hand back.
struct FileSelection {
    enum class Outcome { Chosen, Cancelled, TooLong };
    Outcome outcome = Outcome::Cancelled;
    QStringList paths;
};

// What a Save dialog asks: its title, the path it proposes (folder and file name) and its
// filters, the first chosen at the start.
struct SaveDialogSetup {
    QString title;
    QString proposedPath;
    QStringList filters;
};

// The Save dialog's answer: the path and the index of the filter chosen with it.
struct SaveSelection {
    QString path;
    int filterIndex = 0;
};

// Longest selection text the dialog hands back, in characters.
inline constexpr qsizetype kMaxSelectionText = 2048;

// Length of the text a multiple-selection dialog returns for these paths: one full path
// alone, or the folder followed by each file name, the pieces separated by NULs.
[[nodiscard]] qsizetype SelectionTextLength(const QStringList& paths);

// The file dialogs: the multiple-selection Open dialog and the Save dialog.
class FileChooser {
  public:
    virtual ~FileChooser() = default;
    [[nodiscard]] virtual FileSelection chooseFiles(const FileDialogSetup& setup) = 0;
    // Nothing when cancelled. The dialog asks before an existing file is replaced.
    [[nodiscard]] virtual std::optional<SaveSelection> chooseSaveFile(
        const SaveDialogSetup& setup) = 0;
};

}  // namespace orsel
