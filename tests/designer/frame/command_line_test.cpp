/*
 * Feeds argument lists to the command-line parser and compares the action, paths, step count and
 * reason it returns with expected values; the usage and help texts are checked against each other.
 * The parser tests create none of the files they name, so parsing is judged on the text of the
 * arguments alone. Whether a path can be used is a separate question, put to the two path check
 * functions with real entries in a temporary folder. The tests share no state, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frame/CaseforgeArguments.h"

namespace {

using Action = CaseforgeArguments::Action;

// Resolves against the working directory at the moment of the call, so the expected paths hold
// wherever the test is started, as long as the directory does not change before the parser runs.
QString abs(const char* path)
{
    return QDir::current().absoluteFilePath(QString::fromUtf8(path));
}

// One argument list and the result expected from it. A steps value of -1 stands for no count
// given, which keeps it apart from an explicit 0. Rows whose action is not Run have only action
// and empty compared; their other values are fillers.
struct Case {
    QStringList args; // after the program name
    Action action;
    bool fss;
    bool empty;
    QString project;
    QString pcf;
    int32_t steps;
    QString pmd;
};

} // namespace

// The number of arguments left after --empty is taken out picks the form: one is the FSS form, two
// to four the scene and case form, none or five the usage text. With three, the last may be a
// count or a mesh path; with four, the third must be a count. So "12abc" is a path when it comes
// last but an invalid count when "m.pmd" follows it.
TEST(CaseforgeCommandLine, Table)
{
    // For example, "a.scn --empty b.pcf --empty" leaves two arguments and runs with empty set,
    // while "--empty" alone leaves none and gives Usage, still with empty set. "--EMPTY" is not
    // recognised as the option, stays as a third argument and, not being a number, becomes the
    // mesh path.
    const Case cases[] = {
        // counts
        {{}, Action::Usage, false, false, {}, {}, -1, {}},
        {{"a.scn", "b.pcf", "1", "p.pmd", "x"}, Action::Usage, false, false, {}, {}, -1, {}},
        {{"a.scn", "b.pcf"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), -1, {}},
        {{"a.scn", "b.pcf", "500"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), 500, {}},
        {{"a.scn", "b.pcf", "mesh.pmd"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), -1, abs("mesh.pmd")},
        {{"a.scn", "b.pcf", "0"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), 0, {}},
        {{"a.scn", "b.pcf", "2147483647"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), 2147483647, {}},
        {{"a.scn", "b.pcf", "12abc"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), -1, abs("12abc")},
        // a count that is no whole number from 0 to 2147483647 is refused,
        // not dropped
        {{"a.scn", "b.pcf", "-3"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"a.scn", "b.pcf", "12abc", "m.pmd"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"a.scn", "b.pcf", "20", "m"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), 20, abs("m")},
        // suffixes, letter case ignored, text after the last point
        {{"A.SCN", "B.PCF"}, Action::Run, false, false, abs("A.SCN"), abs("B.PCF"), -1, {}},
        {{"my.model.v2.scn", "out.case.pcf"}, Action::Run, false, false, abs("my.model.v2.scn"), abs("out.case.pcf"), -1, {}},
        {{"a.scn.bak", "b.pcf"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"a.txt", "b.pcf"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"a.scn", "b.pcd"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"scn", "b.pcf"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"", "b.pcf"}, Action::Invalid, false, false, {}, {}, -1, {}},
        {{"a.scn", ""}, Action::Invalid, false, false, {}, {}, -1, {}},
        // FSS form
        {{"surface.fss"}, Action::Run, true, false, abs("surface.fss"), {}, -1, {}},
        {{"SURFACE.FSS"}, Action::Run, true, false, abs("SURFACE.FSS"), {}, -1, {}},
        {{"a.scn"}, Action::Invalid, true, false, {}, {}, -1, {}},
        {{""}, Action::Invalid, true, false, {}, {}, -1, {}},
        // --empty anywhere, any number of times, matched exactly
        {{"--empty", "a.scn", "b.pcf"}, Action::Run, false, true, abs("a.scn"), abs("b.pcf"), -1, {}},
        {{"a.scn", "--empty", "b.pcf", "--empty"}, Action::Run, false, true, abs("a.scn"), abs("b.pcf"), -1, {}},
        {{"a.scn", "b.pcf", "7", "--empty"}, Action::Run, false, true, abs("a.scn"), abs("b.pcf"), 7, {}},
        {{"s.fss", "--empty"}, Action::Run, true, true, abs("s.fss"), {}, -1, {}},
        {{"--empty"}, Action::Usage, false, true, {}, {}, -1, {}},
        {{"a.scn", "b.pcf", "--EMPTY"}, Action::Run, false, false, abs("a.scn"), abs("b.pcf"), -1, abs("--EMPTY")},
        // --help and -h anywhere ask for the help text alone (matched
        // exactly, as --empty is)
        {{"--help"}, Action::Help, false, false, {}, {}, -1, {}},
        {{"-h"}, Action::Help, false, false, {}, {}, -1, {}},
        {{"a.scn", "b.pcf", "x", "y", "--help"}, Action::Help, false, false, {}, {}, -1, {}},
        {{"--empty", "-h", "a.scn"}, Action::Help, false, false, {}, {}, -1, {}},
        {{"--HELP"}, Action::Invalid, true, false, {}, {}, -1, {}},
    };
    for (const Case& c : cases) {
        // The parser expects the program name in front, as in argv, so the rows can leave it out.
        QStringList args{"caseforge"};
        args += c.args;
        const CaseforgeArguments got = parseCaseforgeArguments(args);
        const std::string label = args.join(' ').toStdString();
        // A wrong action ends the whole test, because the remaining fields would mean nothing; the
        // checks below only record a failure and go on to the next.
        ASSERT_EQ(got.action, c.action) << label;
        // Compared before the early continue, since the flag is expected to be right for Usage,
        // Help and Invalid too.
        EXPECT_EQ(got.empty, c.empty) << label;
        if (c.action != Action::Run)
            continue;
        EXPECT_EQ(got.fssForm, c.fss) << label;
        EXPECT_EQ(got.projectPath, c.project) << label;
        EXPECT_EQ(got.casePath, c.pcf) << label;
        EXPECT_EQ(got.timeSteps, c.steps) << label;
        // QString compares a null and an empty string as equal, so a {} in the table accepts
        // either for a path that was not given.
        EXPECT_EQ(got.pmdPath, c.pmd) << label;
    }
}

// Three different folders show that each path keeps its own and none is rebased on the working
// directory or on another argument.
TEST(CaseforgeCommandLine, AbsolutePathsStayAsGiven)
{
    const CaseforgeArguments got = parseCaseforgeArguments({"caseforge", "/p/q/a.scn", "/r/b.pcf", "/s/c.pmd"});
    ASSERT_EQ(got.action, Action::Run);
    EXPECT_EQ(got.projectPath, QString("/p/q/a.scn"));
    EXPECT_EQ(got.casePath, QString("/r/b.pcf"));
    EXPECT_EQ(got.pmdPath, QString("/s/c.pmd"));
}

// Fixes the wording and the position of each piece. The pieces carry their own line ends, so code
// that prints them must not add more.
TEST(CaseforgeCommandLine, UsageTextPieces)
{
    EXPECT_STREQ(kCaseforgeUsage[0], "\n");
    EXPECT_STREQ(kCaseforgeUsage[1], "Usage :\n");
    EXPECT_STREQ(kCaseforgeUsage[2], "\tcaseforge <scn file> <pcf file> [number of time steps] [pmd file] [--empty]\n");
    EXPECT_STREQ(kCaseforgeUsage[3], "or\n");
    EXPECT_STREQ(kCaseforgeUsage[4], "\tcaseforge <fss file>\n");
}

TEST(CaseforgeCommandLine, HelpTextExplainsEveryArgument)
{
    const std::string help = kCaseforgeHelp;
    // the usage lines first, as the usage text gives them
    std::string usage;
    // Starts at 1 because piece 0 is only a blank line, which the help text does not begin with.
    for (int i = 1; i < 5; ++i)
        usage += kCaseforgeUsage[i];
    // A help text shorter than the usage lines gives a nonzero result here, so it fails the check
    // without reading out of range.
    EXPECT_EQ(help.compare(0, usage.size(), usage), 0) << help;
    // The two blanks on either side tie the match to the list of explanations: the usage lines
    // write "[pmd file]" and "[--empty]" in brackets, so they cannot satisfy the search.
    for (const char* argument : {"  number of time steps  ", "  pmd file  ", "  --empty  ", "  <fss file>  ",
                                 "  -h, --help  "})
        EXPECT_NE(help.find(argument), std::string::npos) << argument;
}

// The reasons quote the argument as typed, not as an absolute path, and the wording must match
// exactly.
TEST(CaseforgeCommandLine, InvalidLinesSayWhy)
{
    // 2147483648 is one above the largest 32-bit signed value, so it tests the limit itself.
    // "1e3", "2.5" and an empty text are refused as counts even in third and last place, where
    // "12abc" would pass as a mesh path.
    const std::pair<QStringList, const char*> cases[] = {
        {{"a.txt", "b.pcf"}, "The scene file a.txt does not end in .scn."},
        {{"a.scn", "b.pcd"}, "The case file b.pcd does not end in .pcf."},
        {{"a.scn.bak", "b.pcf"}, "The scene file a.scn.bak does not end in .scn."},
        {{"a.scn"}, "The FSS file a.scn does not end in .fss."},
        {{"", "b.pcf"}, "The scene file path is empty."},
        {{"a.scn", ""}, "The case file path is empty."},
        {{""}, "The FSS file path is empty."},
        {{"a.scn", "b.pcf", "99999999999"},
         "The number of time steps \"99999999999\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "2147483648"},
         "The number of time steps \"2147483648\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "-1"}, "The number of time steps \"-1\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "1e3"}, "The number of time steps \"1e3\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "2.5"}, "The number of time steps \"2.5\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", ""}, "The number of time steps \"\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "12abc", "m.pmd"},
         "The number of time steps \"12abc\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "-1", "m.pmd"},
         "The number of time steps \"-1\" is not a whole number from 0 to 2147483647."},
        {{"a.scn", "b.pcf", "10", ""}, "The PMD file path is empty."},
    };
    for (const auto& [args, reason] : cases) {
        const CaseforgeArguments got = parseCaseforgeArguments(QStringList{"caseforge"} + args);
        ASSERT_EQ(got.action, Action::Invalid) << args.join(' ').toStdString();
        EXPECT_EQ(got.reason, QString::fromUtf8(reason));
    }
    // A line that runs must leave the reason empty.
    EXPECT_TRUE(parseCaseforgeArguments({"caseforge", "a.scn", "b.pcf"}).reason.isEmpty());
}

TEST(CaseforgeCommandLine, PmdPathProblems)
{
    // The folder and all that is made in it are removed when this object goes out of scope, also
    // when an ASSERT leaves the test early.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // The folder, like the FIFO below, has the right suffix, so the name alone cannot reveal the
    // problem.
    ASSERT_TRUE(QDir(root).mkdir("folder.pmd"));
    QFile plain(root + "/mesh.pmd");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A plain open of a FIFO for reading waits for a writer, so the check has to decide from the
    // file type; one that opened it could hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo.pmd").constData(), 0600), 0);
    // The first argument is the target, which is not created, so the link points to nothing. An
    // existence test follows links and would report it as missing; the expected message tells the
    // two cases apart.
    ASSERT_TRUE(QFile::link(root + "/gone.pmd", root + "/dangling.pmd"));

    // An empty text means that the path has no problem.
    const std::pair<QString, QString> cases[] = {
        {root + "/mesh.pmd", QString()},
        {root + "/none.pmd", "The PMD file " + root + "/none.pmd does not exist."},
        {root + "/folder.pmd", "The PMD file " + root + "/folder.pmd is a folder."},
        {root + "/fifo.pmd", "The PMD file " + root + "/fifo.pmd is not a regular file."},
        {root + "/dangling.pmd", "The PMD file " + root + "/dangling.pmd is a link to nothing."},
    };
    for (const auto& [path, problem] : cases)
        EXPECT_EQ(pmdPathProblem(path), problem) << path.toStdString();
}

// Unlike the PMD file, the case file need not exist yet: a new name and an existing file are both
// accepted, but the folder it goes into must be there.
TEST(CaseforgeCommandLine, CasePathProblems)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkdir("folder.pcf"));
    // A regular file that serves as the parent in "plain/out.pcf", to separate a parent that is
    // not a folder from one that is missing.
    QFile plain(root + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile existing(root + "/old.pcf");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/fifo.pcf").constData(), 0600), 0);

    const std::pair<QString, QString> cases[] = {
        {root + "/new.pcf", QString()},
        {root + "/old.pcf", QString()},
        {root + "/none/out.pcf", "The folder " + root + "/none of the case file " + root + "/none/out.pcf does not exist."},
        {root + "/plain/out.pcf", "The folder " + root + "/plain of the case file " + root + "/plain/out.pcf is not a folder."},
        {root + "/folder.pcf", "The case file " + root + "/folder.pcf is a folder."},
        {root + "/fifo.pcf", "The case file " + root + "/fifo.pcf is not a regular file."},
    };
    for (const auto& [path, problem] : cases)
        EXPECT_EQ(casePathProblem(path), problem) << path.toStdString();
    // Nothing was created.
    EXPECT_FALSE(QFile::exists(root + "/new.pcf"));
}
