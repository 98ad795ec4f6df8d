#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
