/*
 * Turns the command line into a checked record and, as a separate step, tests the PMD and case
 * paths against the file system. Parsing first looks for a help request, then sets the empty
 * switch apart, assigns the remaining arguments by their count, and finally checks what was
 * assigned. It judges paths by their text alone, so a scene that does not exist still parses. The
 * two path checks report the first obstacle as one line and an empty text when there is none; they
 * expect the absolute paths that parsing produces.
 */
#include "CaseforgeArguments.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

// The length is repeated in the header's declaration, so adding or removing a piece means changing
// both. The two command forms also appear in kCaseforgeHelp and have to be kept in step by hand.
const char* const kCaseforgeUsage[5] = {
    "\n",
    "Usage :\n",
    "\tcaseforge <scn file> <pcf file> [number of time steps] [pmd file] [--empty]\n",
    "or\n",
    "\tcaseforge <fss file>\n",
};

const char* const kCaseforgeHelp =
    "Usage :\n"
    "\tcaseforge <scn file> <pcf file> [number of time steps] [pmd file] [--empty]\n"
    "or\n"
    "\tcaseforge <fss file>\n"
    "\n"
    "Builds the bodies of the scene <scn file> (XML), validates its settings and\n"
    "writes the case file <pcf file> that VEXO_Solver runs (mpirun -n 3 VEXO_Solver\n"
    "case.pcf).  A scene that fails validation writes validation.html and no case.\n"
    "\n"
    "  number of time steps  replaces the scene's TimeStep value (a whole number\n"
    "                        from 0 to 2147483647; it does not enable TimeStep)\n"
    "  pmd file              a mesh-data file of the same project whose conformal\n"
    "                        sections are copied instead of cutting the cells again\n"
    "                        (for one that does not match it says so and cuts them)\n"
    "  --empty               write the case without cutting the bodies: every cell\n"
    "                        is vacuum, the sources, ports and outputs stay; a run\n"
    "                        of the empty domain, for reference (anywhere on the line)\n"
    "  <fss file>            checks the layer stack of a frequency-selective surface\n"
    "                        and writes the input files of a separate FSS solver\n"
    "                        beside it (VEXO_Solver does not read them)\n"
    "  -h, --help            print this text and exit\n";

namespace {

bool hasSuffix(const QString& path, const char* suffix)
{
    // Compares what follows the last dot, without regard to case: "a.b.SCN" passes for "scn",
    // while "scn" alone has no suffix and fails.
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

QString absolute(const QString& path)
{
    // Joins a relative path to the current directory without resolving links. Callers rule out an
    // empty path first.
    return QFileInfo(path).absoluteFilePath();
}

// Refuses with the reason when the path does not end in the suffix.
bool refuseSuffix(CaseforgeArguments& result, const QString& path, const char* role, const char* suffix)
{
    if (hasSuffix(path, suffix))
        return false;
    // The three texts go in with one arg call, so a "%2" inside a path is not taken for a place
    // mark.
    result.reason = QStringLiteral("The %1 %2 does not end in .%3.")
                        .arg(QLatin1String(role), path, QLatin1String(suffix));
    return true;
}

// Whether the process may do what mode asks (W_OK, X_OK) with the path,
// judged with its effective ids, as opening will be.
bool mayAccess(const QString& path, int mode)
{
    // Also false when the path does not exist, so callers test existence first to give the more
    // exact reason.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// The largest count the case's 32-bit step field holds.
constexpr qlonglong kMaxTimeSteps = 2147483647;

// Whether an argument reads as a number of some form (a sign, digits, a
// point, an exponent), or is empty: then it is meant as the step count.
bool looksLikeNumber(const QString& text)
{
    // An empty fourth argument thus reaches the step count check and is refused there, rather than
    // passing as an absent PMD path.
    if (text.trimmed().isEmpty())
        return true;
    bool number = false;
    // Deliberately wider than the later whole-number check: "2.5", "-5" and "1e3" count as numbers
    // here, so they are refused as bad counts instead of being looked up as PMD files.
    text.toDouble(&number);
    return number;
}

} // namespace

CaseforgeArguments parseCaseforgeArguments(const QStringList& arguments)
{
    CaseforgeArguments result;
    QString stepText; // null: no count given
    bool pmdGiven = false;
    QStringList args;
    // A pass of its own, so that help wins over any other mistake on the line. It starts at 1
    // because entry 0 is the program name.
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments.at(i) == QLatin1String("--help") || arguments.at(i) == QLatin1String("-h")) {
            result.action = CaseforgeArguments::Action::Help;
            return result;
        }
    // Taking the switch out first keeps it from shifting the positions. The program name stays as
    // entry 0: "caseforge --empty a.scn b.pcf 100" leaves four entries, with the scene at 1 and
    // the count at 3.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--empty"))
            result.empty = true;
        else
            args.append(argument);
    }

    switch (args.size()) {
    // A lone path selects the FSS form whatever its suffix, so a lone "a.scn" is later refused as
    // an FSS file with the wrong ending.
    case 2:
        result.fssForm = true;
        result.projectPath = args.at(1);
        break;
    case 3:
        result.projectPath = args.at(1);
        result.casePath = args.at(2);
        break;
    case 4:
        result.projectPath = args.at(1);
        result.casePath = args.at(2);
        // A text that reads as a number (or none) is meant as the step
        // count; anything else names the PMD file.
        if (looksLikeNumber(args.at(3)))
            stepText = args.at(3);
        else
            result.pmdPath = args.at(3);
        break;
    case 5:
        result.projectPath = args.at(1);
        result.casePath = args.at(2);
        // With both optional arguments present the order is fixed: "mesh.pmd 100" is refused
        // because "mesh.pmd" is read as the count.
        stepText = args.at(3);
        result.pmdPath = args.at(4);
        // An empty pmdPath alone cannot tell an empty argument from an absent one.
        pmdGiven = true;
        break;
    // Reached with no path at all, also when only "--empty" was given, and with more than four
    // arguments besides the switch.
    default:
        result.action = CaseforgeArguments::Action::Usage;
        return result;
    }

    // Set before the checks, so each early return below only has to fill in the reason. Run
    // replaces it once they have all passed.
    result.action = CaseforgeArguments::Action::Invalid;
    const char* projectRole = result.fssForm ? "FSS file" : "scene file";
    if (result.projectPath.isEmpty()) {
        result.reason = QStringLiteral("The %1 path is empty.").arg(QLatin1String(projectRole));
        return result;
    }
    if (result.fssForm) {
        // The suffix is tested before the path is made absolute, so the message shows the path as
        // it was typed.
        if (refuseSuffix(result, result.projectPath, projectRole, "fss"))
            return result;
        result.projectPath = absolute(result.projectPath);
    } else {
        if (result.casePath.isEmpty()) {
            result.reason = QStringLiteral("The case file path is empty.");
            return result;
        }
        if (refuseSuffix(result, result.projectPath, projectRole, "scn"))
            return result;
        result.projectPath = absolute(result.projectPath);
        if (refuseSuffix(result, result.casePath, "case file", "pcf"))
            return result;
        result.casePath = absolute(result.casePath);
    }
    // A count that is no whole number the case can hold would otherwise be
    // dropped without a word (the project's count would run instead).
    if (!stepText.isNull()) {
        bool whole = false;
        // Parsing in 64 bits lets 3000000000 convert and then fail the range test. Base 10 reads
        // "010" as ten. Refusing negatives also keeps -1 free to mean that no count was given.
        const qlonglong steps = stepText.toLongLong(&whole, 10);
        if (!whole || steps < 0 || steps > kMaxTimeSteps) {
            result.reason = QStringLiteral("The number of time steps %1 is not a whole number from 0 to %2.")
                                .arg(QLatin1Char('"') + stepText + QLatin1Char('"'))
                                .arg(kMaxTimeSteps);
            return result;
        }
        result.timeSteps = static_cast<int32_t>(steps);
    }
    if (pmdGiven && result.pmdPath.isEmpty()) {
        result.reason = QStringLiteral("The PMD file path is empty.");
        return result;
    }
    if (!result.pmdPath.isEmpty())
        result.pmdPath = absolute(result.pmdPath);
    result.action = CaseforgeArguments::Action::Run;
    return result;
}

QString pmdPathProblem(const QString& pmdPath)
{
    const QFileInfo file(pmdPath);
    // exists() follows links, so a link whose target is gone counts as missing; testing for it
    // first gives the more helpful reason.
    if (file.isSymLink() && !file.exists())
        return QStringLiteral("The PMD file %1 is a link to nothing.").arg(pmdPath);
    if (!file.exists())
        return QStringLiteral("The PMD file %1 does not exist.").arg(pmdPath);
    if (file.isDir())
        return QStringLiteral("The PMD file %1 is a folder.").arg(pmdPath);
    // Pipes and devices end here; a link to a regular file passes, since isFile() looks at the
    // target.
    if (!file.isFile())
        return QStringLiteral("The PMD file %1 is not a regular file.").arg(pmdPath);
    if (!mayAccess(pmdPath, R_OK))
        return QStringLiteral("The PMD file %1 is not readable.").arg(pmdPath);
    return QString();
}

QString casePathProblem(const QString& casePath)
{
    const QFileInfo file(casePath);
    const QString folder = file.absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        return QStringLiteral("The folder %1 of the case file %2 does not exist.").arg(folder, casePath);
    // For "/data/notes.txt/case.pcf", where notes.txt is a file, the parent exists but cannot hold
    // the case.
    if (!folderInfo.isDir())
        return QStringLiteral("The folder %1 of the case file %2 is not a folder.").arg(folder, casePath);
    // A case file that does not exist yet is the normal situation; then only the folder decides.
    if (file.exists()) {
        if (file.isDir())
            return QStringLiteral("The case file %1 is a folder.").arg(casePath);
        if (!file.isFile())
            return QStringLiteral("The case file %1 is not a regular file.").arg(casePath);
        if (!mayAccess(casePath, W_OK))
            return QStringLiteral("The case file %1 is not writable.").arg(casePath);
    }
    // Creating an entry needs both write and search permission on the folder. This is tested for
    // an existing case file too, so a writable file in a read-only folder is refused.
    if (!mayAccess(folder, W_OK | X_OK))
        return QStringLiteral("The folder %1 of the case file %2 is not writable.").arg(folder, casePath);
    return QString();
}
