#pragma once

class QDir;

// Removes every entry of folder whose name matches "*.smd" (letter case
// ignored) and that can be removed; entries of subfolders are not touched
// and failed removals are skipped.
void removeMaterialDataFiles(QDir& folder);

// The whole tool: loads the version-control record, cleans the current
// working folder and returns 0.
int cleanupMain(int argc, char* argv[]);
