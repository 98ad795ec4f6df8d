#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SmdCleanup.h"

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

} // namespace

TEST(SmdCleanup, RemovesMatchingFilesOfTheFolderOnly)
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    for (const char* name : {"a.smd", "B.SMD", "mixed.SmD", "c.smd.bak", "smd", "d.smdx", ".smd"})
        touch(dir.filePath(name));
    ASSERT_TRUE(dir.mkdir("sub"));
    touch(dir.filePath("sub/e.smd"));
    ASSERT_TRUE(dir.mkdir("folder.smd"));

    QDir folder(temp.path());
    const MaterialCleanup outcome = removeMaterialDataFiles(folder);
    QStringList removed = outcome.removed;
    removed.sort(Qt::CaseInsensitive);
    EXPECT_EQ(removed, (QStringList{"a.smd", "B.SMD", "mixed.SmD"}));
    // The folder named like a material file is not a file: neither removed
    // nor reported as a failure.
    EXPECT_TRUE(outcome.failed.isEmpty()) << outcome.failed.join(", ").toStdString();

    for (const char* gone : {"a.smd", "B.SMD", "mixed.SmD"})
        EXPECT_FALSE(QFile::exists(dir.filePath(gone))) << gone;
    for (const char* kept : {"c.smd.bak", "smd", "d.smdx", "sub/e.smd"})
        EXPECT_TRUE(QFile::exists(dir.filePath(kept))) << kept;
    // A folder whose name matches cannot be removed as a file and stays.
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.smd")).isDir());

    // A second pass finds nothing and changes nothing.
    const QStringList before = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QDir again(temp.path());
    const MaterialCleanup second = removeMaterialDataFiles(again);
    EXPECT_TRUE(second.removed.isEmpty());
    EXPECT_TRUE(second.failed.isEmpty());
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

TEST(SmdCleanup, EmptyFolderIsHarmless)
{
    QTemporaryDir temp;
    QDir folder(temp.path());
    const MaterialCleanup outcome = removeMaterialDataFiles(folder);
    EXPECT_TRUE(outcome.removed.isEmpty());
    EXPECT_TRUE(outcome.failed.isEmpty());
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

// A control character in a name (a newline would split the console line
// it stands in, an escape would drive the terminal) is named \xNN; the
// files are removed all the same.
TEST(SmdCleanup, ControlCharactersInNamesAreShownEscaped)
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    const QByteArray root = QFile::encodeName(temp.path()) + '/';
    const struct {
        QByteArray raw;
        const char* shown;
    } names[] = {
        {"new\nline.smd", "new\\x0aline.smd"},
        {"tab\tand\rreturn.smd", "tab\\x09and\\x0dreturn.smd"},
        {"\x1b[31mred.smd", "\\x1b[31mred.smd"},
        {"del\x7f.smd", "del\\x7f.smd"},
        {"caf\xc3\xa9.smd", "caf\xc3\xa9.smd"},
    };
    QStringList want;
    for (const auto& n : names) {
        const int fd = ::open((root + n.raw).constData(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        want << QString::fromUtf8(n.shown);
    }
    ASSERT_EQ(::mkfifo((root + "pipe\n.smd").constData(), 0600), 0);

    QDir folder(temp.path());
    const MaterialCleanup outcome = removeMaterialDataFiles(folder);
    QStringList got = outcome.removed;
    got.sort();
    want.sort();
    EXPECT_EQ(got, want) << got.join(" | ").toStdString();
    ASSERT_EQ(outcome.left.size(), 1);
    EXPECT_EQ(outcome.left[0].name, QStringLiteral("pipe\\x0a.smd"));
    for (const auto& n : names)
        EXPECT_NE(::access((root + n.raw).constData(), F_OK), 0) << n.shown;
    ::unlink((root + "pipe\n.smd").constData());
}

// Every entry of a matching name that is not a regular file (or a link to
// one), is hidden, or has a name that does not decode, is left and named
// with the reason; the regular files beside them are removed.
TEST(SmdCleanup, EntriesLeftAreNamedWithTheReason)
{
    QTemporaryDir temp;
    QDir dir(temp.path());
    const QByteArray root = QFile::encodeName(temp.path()) + '/';
    for (const char* name : {"a.smd", "target.txt", ".hidden.smd", ".smd"})
        touch(dir.filePath(name));
    ASSERT_TRUE(dir.mkdir("folder.smd"));
    ASSERT_TRUE(dir.mkdir(".cache.smd"));
    ASSERT_EQ(::mkfifo((root + "pipe.smd").constData(), 0600), 0);
    ASSERT_EQ(::symlink("gone.smd", (root + "dangling.smd").constData()), 0);
    ASSERT_EQ(::symlink("target.txt", (root + "link.smd").constData()), 0);
    ASSERT_EQ(::symlink("folder.smd", (root + "to_folder.smd").constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", (root + "device.smd").constData()), 0);
    // A name whose bytes are not UTF-8 (Qt decodes file names as UTF-8).
    const QByteArray undecodable = root + "caf\xe9.smd";
    const int fd = ::open(undecodable.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    QDir folder(temp.path());
    const MaterialCleanup outcome = removeMaterialDataFiles(folder);
    EXPECT_EQ(outcome.removed, (QStringList{"a.smd", "link.smd"}));
    EXPECT_TRUE(outcome.failed.isEmpty()) << outcome.failed.join(", ").toStdString();

    const struct {
        const char* name;
        const char* reason;
    } expected[] = {
        {".cache.smd", "a hidden folder"},
        {".hidden.smd", "a hidden entry"},
        {".smd", "a hidden entry"},
        {"caf\\xe9.smd", "its name is not valid in the file-name encoding"},
        {"dangling.smd", "a link to nothing"},
        {"device.smd", "a link to a device, not to a file"},
        {"folder.smd", "a folder, not a regular file"},
        {"pipe.smd", "a FIFO, not a regular file"},
        {"to_folder.smd", "a link to a folder, not to a file"},
    };
    QStringList got;
    for (const LeftEntry& entry : outcome.left)
        got << entry.name + QStringLiteral(": ") + entry.reason;
    got.sort(Qt::CaseInsensitive);
    QStringList want;
    for (const auto& e : expected)
        want << QString::fromLatin1(e.name) + QStringLiteral(": ") + QLatin1String(e.reason);
    want.sort(Qt::CaseInsensitive);
    EXPECT_EQ(got, want) << got.join(" | ").toStdString();

    // What was left is still there; the link's file is untouched.
    struct stat info {};
    for (const char* name : {".hidden.smd", ".smd", "pipe.smd", "dangling.smd", "folder.smd", "device.smd"})
        EXPECT_EQ(::lstat((root + name).constData(), &info), 0) << name;
    EXPECT_EQ(::lstat(undecodable.constData(), &info), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("target.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a.smd")));
    // The temporary folder cannot remove what it cannot name.
    ::unlink(undecodable.constData());
}
