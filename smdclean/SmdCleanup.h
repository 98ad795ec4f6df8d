#pragma once

#include <QStringList>

class QDir;

// What a clean-up did: the names it removed and those it could not remove.
struct MaterialCleanup {
    QStringList removed;
    QStringList failed;
};

// Removes every file of folder whose name matches "*.smd" (letter case
// ignored); entries of subfolders and folders whose name matches are not
// touched.  Returns the names removed and those whose removal failed.
MaterialCleanup removeMaterialDataFiles(QDir& folder);

// The whole tool: loads the version-control record and cleans the current
// working folder, saying which files it removed and which it could not
// (exit status 1 then).  The tool takes no arguments: with any, it prints
// its usage, deletes nothing and returns 2.
int cleanupMain(int argc, char* argv[]);
