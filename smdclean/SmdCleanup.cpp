#include "SmdCleanup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "version/CFDTDVersionControl.h"

namespace {

// The name for messages: bytes that do not decode are written \xNN, and so
// are control characters (a newline would split the line it stands in).
QString printableName(const QByteArray& raw)
{
    const QString decoded = QFile::decodeName(raw);
    if (QFile::encodeName(decoded) == raw) {
        QString text;
        for (const QChar ch : decoded) {
            const ushort u = ch.unicode();
            if (u < 0x20 || u == 0x7f)
                text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                text += ch;
        }
        return text;
    }
    QString text;
    for (const char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

bool matchesPattern(const QByteArray& raw)
{
    return raw.size() >= 4 && raw.right(4).toLower() == ".smd";
}

// What a non-regular entry is, for the reason it is left.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a file");
}

} // namespace

MaterialCleanup removeMaterialDataFiles(QDir& folder)
{
    MaterialCleanup outcome;
    const QByteArray where = QFile::encodeName(folder.absolutePath());
    DIR* dir = ::opendir(where.constData());
    if (!dir)
        return outcome;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw != "." && raw != ".." && matchesPattern(raw))
            names.append(raw);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        const int c = QString::compare(QFile::decodeName(a), QFile::decodeName(b), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    for (const QByteArray& raw : names) {
        const QString name = printableName(raw);
        auto leave = [&](const QString& reason) { outcome.left.append(LeftEntry{name, reason}); };
        if (QFile::encodeName(QFile::decodeName(raw)) != raw) {
            leave(QStringLiteral("its name is not valid in the file-name encoding"));
            continue;
        }
        const QByteArray path = where + '/' + raw;
        struct stat own {};
        if (::lstat(path.constData(), &own) != 0) {
            leave(QStringLiteral("it vanished while the folder was read"));
            continue;
        }
        if (raw.startsWith('.')) {
            leave(S_ISDIR(own.st_mode) ? QStringLiteral("a hidden folder") : QStringLiteral("a hidden entry"));
            continue;
        }
        if (S_ISLNK(own.st_mode)) {
            struct stat target {};
            if (::stat(path.constData(), &target) != 0) {
                leave(QStringLiteral("a link to nothing"));
                continue;
            }
            if (!S_ISREG(target.st_mode)) {
                leave(QStringLiteral("a link to %1, not to a file").arg(kindOf(target.st_mode)));
                continue;
            }
        } else if (!S_ISREG(own.st_mode)) {
            leave(QStringLiteral("%1, not a regular file").arg(kindOf(own.st_mode)));
            continue;
        }
        if (::unlink(path.constData()) == 0)
            outcome.removed << name;
        else
            outcome.failed << name;
    }
    return outcome;
}

int cleanupMain(int argc, char* argv[])
{
    static const char kUsage[] = "usage: smdclean\n"
                                 "Deletes the material data files (*.smd) of the current folder; it takes no "
                                 "arguments";
    // Asked for help alone: the usage, nothing deleted.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("%s.\n", kUsage);
        return 0;
    }
    if (argc > 1) {
        // Any other argument is a request this tool does not take: it must
        // not delete anything then.
        std::fprintf(stderr, "%s (\"%s\" given, nothing deleted).\n", kUsage, argv[1]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    g_versionControl.load();
    QDir folder = QDir::current();
    const MaterialCleanup outcome = removeMaterialDataFiles(folder);
    const QByteArray where = QDir::toNativeSeparators(folder.absolutePath()).toLocal8Bit();
    for (const QString& name : outcome.removed)
        std::printf("smdclean: removed %s\n", name.toLocal8Bit().constData());
    for (const LeftEntry& entry : outcome.left)
        std::printf("smdclean: left %s: %s\n", entry.name.toLocal8Bit().constData(),
                    entry.reason.toLocal8Bit().constData());
    for (const QString& name : outcome.failed)
        std::fprintf(stderr, "smdclean: could not remove %s\n", name.toLocal8Bit().constData());
    if (outcome.removed.isEmpty() && outcome.failed.isEmpty() && outcome.left.isEmpty())
        std::printf("smdclean: no material data files in %s\n", where.constData());
    return outcome.failed.isEmpty() ? 0 : 1;
}
