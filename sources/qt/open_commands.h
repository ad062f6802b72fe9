#pragma once

#include <QString>
#include <QStringList>

#include <string>

#include "sources/load_observer.h"
#include "sources/qt/file_chooser.h"

namespace orsel {

enum class OpenKind { Kiss, Satnogs };

// The dialog of each open command: its two filters, the first chosen at the start.
[[nodiscard]] FileDialogSetup DialogSetupFor(OpenKind kind);

// What an open command needs of the window.
class OpenCommandHost {
  public:
    virtual ~OpenCommandHost() = default;
    // Where the file dialog opens: the folder of the file opened last (empty at first).
    [[nodiscard]] virtual QString dialogFolder() const = 0;
    // Once a selection is confirmed: channel captions again, value boxes blank, store and
    // console empty.
    virtual void prepareForLoad() = 0;
    // The confirmed selection in load order (the window's file list).
    virtual void showFileList(const QStringList& files) = 0;
    // A file about to load: it becomes the file opened last and shows on the status line.
    virtual void openingFile(const QString& path) = 0;
    // A file that was read: the title names it.
    virtual void fileRead(const QString& path) = 0;
    // What a load held that became no record, one line at a time ("pass2.csv: 2,998 records;
    // 7 lines that are no frame"), for the status history.
    virtual void showLoadSummary(const QString& line) = 0;
    // A file that could not be read, said on the status line ("PATH could not be read: ...").
    virtual void showUnreadFiles(const QString& text) = 0;
    // True from the confirmed selection until its last file has loaded: the commands that
    // open or export files wait for its end.
    virtual void setLoading(bool loading) = 0;
    virtual void yieldToEvents() = 0;
};

enum class OpenOutcome { Loaded, Cancelled, TooManyFiles };

// Runs one open command: asks for files, prepares the window, sorts the files by name without
// regard to case and loads them one after another into the observer, announcing each to the
// host first; the KISS command yields once before each file. A cancelled dialog, or one whose
// selection is too long, changes nothing: the window keeps what it holds. The reception time
// starts empty and carries over from one file of the selection to the next (daily logs go on
// where the previous day ended; never from a SatNOGS export). After the load, each file that
// held anything not decoded is summed up to the host (LoadSummaryText), with a total when
// the selection had more than one file. A file that cannot be read does not stop the others; the
// host is told about the first such file once the selection has loaded.
[[nodiscard]] OpenOutcome RunOpenCommand(OpenKind kind, FileChooser& chooser, OpenCommandHost& host,
                                         LoadObserver& observer);

// Loads files handed over as one selection (the window's command line, files dropped on it)
// the way the open commands load theirs: names ending ".csv" in any case through the SatNOGS
// reader, all others through the KISS reader; the KISS logs first, then the SatNOGS exports,
// each in name order. An empty list changes nothing.
void LoadFileSelection(const QStringList& files, OpenCommandHost& host, LoadObserver& observer);

// "PATH could not be read: reason", and how many more files failed.
[[nodiscard]] QString UnreadFilesText(const QString& path, const QString& reason, int more);

}  // namespace orsel
