#pragma once

#include <QString>
#include <QStringList>

// Parts of a project that the case builder cannot turn into a case yet. A
// reader that meets one prints one line naming it on standard output and
// marks the project as refused; the driver writes no case file for a refused
// project. The driver reads one project at a time on one thread.
namespace ProjectRefusal {

// Prints line (a newline is added) and keeps it.
void refuse(const QString& line);

// Whether a line was kept since the last takeLines().
bool isRefused();

// The kept lines in the order met; the list is emptied.
QStringList takeLines();

} // namespace ProjectRefusal
