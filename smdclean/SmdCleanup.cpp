#include "SmdCleanup.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

#include "version/CFDTDVersionControl.h"

MaterialCleanup removeMaterialDataFiles(QDir& folder)
{
    MaterialCleanup outcome;
    folder.setNameFilters(QStringList{QStringLiteral("*.smd")});
    const QStringList names = folder.entryList(QDir::Files);
    for (const QString& name : names) {
        if (folder.remove(name))
            outcome.removed << name;
        else
            outcome.failed << name;
    }
    return outcome;
}

int cleanupMain(int argc, char* argv[])
{
    if (argc > 1) {
        // Any argument, --help among them, is a request this tool does not
        // take: it must not delete anything then.
        std::fprintf(stderr,
                     "usage: smdclean\n"
                     "Deletes the material data files (*.smd) of the current folder; it takes no "
                     "arguments (\"%s\" given, nothing deleted).\n",
                     argv[1]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    g_versionControl.load();
    QDir folder = QDir::current();
    const MaterialCleanup outcome = removeMaterialDataFiles(folder);
    const QByteArray where = QDir::toNativeSeparators(folder.absolutePath()).toLocal8Bit();
    for (const QString& name : outcome.removed)
        std::printf("smdclean: removed %s\n", name.toLocal8Bit().constData());
    for (const QString& name : outcome.failed)
        std::fprintf(stderr, "smdclean: could not remove %s\n", name.toLocal8Bit().constData());
    if (outcome.removed.isEmpty() && outcome.failed.isEmpty())
        std::printf("smdclean: no material data files in %s\n", where.constData());
    return outcome.failed.isEmpty() ? 0 : 1;
}
