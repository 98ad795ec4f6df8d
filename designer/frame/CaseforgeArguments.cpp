#include "CaseforgeArguments.h"

#include <QFileInfo>

const char* const kCaseforgeUsage[5] = {
    "\n",
    "Usage :\n",
    "\tcaseforge <scn file> <pcf file> [number of time steps] [pmd file] [--empty]\n",
    "or\n",
    "\tcaseforge <fss file>\n",
};

namespace {

bool hasSuffix(const QString& path, const char* suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

CaseforgeArguments parseCaseforgeArguments(const QStringList& arguments)
{
    CaseforgeArguments result;
    QStringList args;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--empty"))
            result.empty = true;
        else
            args.append(argument);
    }

    switch (args.size()) {
    case 2:
        result.fssForm = true;
        result.projectPath = args.at(1);
        break;
    case 3:
        result.projectPath = args.at(1);
        result.casePath = args.at(2);
        break;
    case 4: {
        result.projectPath = args.at(1);
        result.casePath = args.at(2);
        bool isNumber = false;
        const int32_t steps = args.at(3).toInt(&isNumber, 10);
        if (isNumber)
            result.timeSteps = steps;
        else
            result.pmdPath = args.at(3);
        break;
    }
    case 5:
        result.projectPath = args.at(1);
        result.casePath = args.at(2);
        result.timeSteps = args.at(3).toInt(nullptr, 10);
        result.pmdPath = args.at(4);
        break;
    default:
        result.action = CaseforgeArguments::Action::Usage;
        return result;
    }

    result.action = CaseforgeArguments::Action::Invalid;
    if (result.projectPath.isEmpty())
        return result;
    if (result.fssForm) {
        if (!hasSuffix(result.projectPath, "fss"))
            return result;
        result.projectPath = absolute(result.projectPath);
    } else {
        if (result.casePath.isEmpty())
            return result;
        if (!hasSuffix(result.projectPath, "scn"))
            return result;
        result.projectPath = absolute(result.projectPath);
        if (!hasSuffix(result.casePath, "pcf"))
            return result;
        result.casePath = absolute(result.casePath);
        if (!result.pmdPath.isEmpty())
            result.pmdPath = absolute(result.pmdPath);
    }
    result.action = CaseforgeArguments::Action::Run;
    return result;
}
