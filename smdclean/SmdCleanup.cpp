#include "SmdCleanup.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include "version/CFDTDVersionControl.h"

void removeMaterialDataFiles(QDir& folder)
{
    folder.setNameFilters(QStringList{QStringLiteral("*.smd")});
    const QStringList names = folder.entryList();
    for (const QString& name : names)
        folder.remove(name);
}

int cleanupMain(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    g_versionControl.load();
    QDir folder = QDir::current();
    removeMaterialDataFiles(folder);
    return 0;
}
