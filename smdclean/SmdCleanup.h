#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QDir;

// An entry whose name matches "*.smd" that a clean-up leaves, and why.
struct LeftEntry {
    QString name;   // as printed: bytes that do not decode are written \xNN
    QString reason; // "a hidden file", "a FIFO, not a regular file", ...
};

// What a clean-up did: the names it removed, those it could not remove, and
// the entries it left on purpose.
struct MaterialCleanup {
    QStringList removed;
    QStringList failed;
    QList<LeftEntry> left;
};

// Removes every regular file of folder whose name matches "*.smd" (letter
// case ignored), and every link to one (the link, not its file); entries of
// subfolders are not touched. Every other entry of a matching name is left
// and named with the reason: a hidden entry (its name begins with a dot), a
// folder, a FIFO, socket or device, a link to nothing or to something that
// is not a regular file, and a name that does not decode in the file-name
// encoding (it could not be named or removed reliably). In name order.
MaterialCleanup removeMaterialDataFiles(QDir& folder);

// The whole tool: loads the version-control record and cleans the current
// working folder, saying which files it removed, which it left and why, and
// which it could not remove (exit status 1 then).  The tool takes no
// arguments: with any, it prints its usage, deletes nothing and returns 2.
int cleanupMain(int argc, char* argv[]);
