#pragma once

#include <QString>
#include <QStringList>

#include <string>

#include "sources/load_observer.h"
#include "sources/qt/file_chooser.h"

namespace orsel {

class WindowModel;

enum class OpenKind { Kiss, Satnogs };

// The dialog of each open command: its two filters, the first chosen at the start.
[[nodiscard]] FileDialogSetup DialogSetupFor(OpenKind kind);

enum class OpenOutcome { Loaded, Cancelled, TooManyFiles };

// Runs one open command: asks for files, prepares the window, sorts the files by name without
// regard to case and loads them one after another into the observer, announcing each to the
// window first; the KISS command yields once before each file. A cancelled dialog, or one whose
// selection is too long, changes nothing: the window keeps what it holds. The reception time
// starts empty and carries over from one file of the selection to the next (daily logs go on
// where the previous day ended; never from a SatNOGS export). After the load, each file that
// held anything not decoded is summed up on the window (LoadSummaryText), with a total when
// the selection had more than one file. A file that cannot be read does not stop the others; the
// window is told about the first such file once the selection has loaded.
[[nodiscard]] OpenOutcome RunOpenCommand(OpenKind kind, FileChooser& chooser, WindowModel& window,
                                         LoadObserver& observer);

// Loads files handed over as one selection (the window's command line, files dropped on it)
// the way the open commands load theirs: names ending ".csv" in any case through the SatNOGS
// reader, all others through the KISS reader; the KISS logs first, then the SatNOGS exports,
// each in name order. An empty list changes nothing.
void LoadFileSelection(const QStringList& files, WindowModel& window, LoadObserver& observer);

// "PATH could not be read: reason", and how many more files failed.
[[nodiscard]] QString UnreadFilesText(const QString& path, const QString& reason, int more);

}  // namespace orsel
