/*
 * Stores the project's parameter texts by name and turns them into numbers, working out the
 * evaluation order from the names each text uses. The overloads of evaluateAll all end in the one
 * that fills a list of faults; it treats parameters as graph nodes, walks them depth first and
 * evaluates a node only after everything it uses. Values go into the caller's map, which also
 * serves as the lookup for later expressions, so that order is essential. The table itself is not
 * changed by evaluation, and nothing is cached: a value set later shows only after another
 * evaluateAll.
 */
#include "ParameterTable.h"

#include <QDomElement>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

#include "CFDTDUtility.h"
#include "SceneNumbers.h"
#include "SceneReading.h"

ParameterTable::ParameterTable() = default;
ParameterTable::~ParameterTable() = default;

void ParameterTable::readXml(const QDomElement& element)
{
    m_optimizationEnabled = SceneNumbers::flag(element, "enabled");
    m_arguments.clear();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName() != QLatin1String("Argument"))
            continue;
        SceneReading::take(child);
        const QString key = SceneReading::attribute(child, QStringLiteral("key")).trimmed();
        Argument argument;
        argument.valueText = SceneReading::attribute(child, QStringLiteral("value"));
        argument.optimize = SceneNumbers::flag(child, "optimize");
        for (QDomElement value = child.firstChildElement(); !value.isNull();
             value = value.nextSiblingElement()) {
            if (value.tagName() == QLatin1String("OptValue"))
                argument.optValues.append(SceneNumbers::number(value, "value"));
        }
        // Insert replaces an entry of the same key, so of two Argument elements with one key the
        // later wins, sweep data included. An element whose key is blank after trimming is
        // dropped.
        if (!key.isEmpty())
            m_arguments.insert(key, argument);
    }
}

void ParameterTable::setValue(const QString& name, const QString& valueText)
{
    const QString key = name.trimmed();
    const QString text = valueText.trimmed();
    if (key.isEmpty() || text.isEmpty())
        return;
    // The operator creates a missing parameter, unswept and without sweep values; an existing one
    // keeps its optimize flag and optValues.
    m_arguments[key].valueText = text;
}

QString ParameterTable::valueText(const QString& name) const
{
    const auto it = m_arguments.constFind(name.trimmed());
    if (it == m_arguments.constEnd())
        return QString();
    return it.value().valueText;
}

Argument ParameterTable::argument(const QString& name) const
{
    return m_arguments.value(name.trimmed(), Argument());
}

QStringList ParameterTable::names() const
{
    return m_arguments.keys();
}

void ParameterTable::evaluateAll(QMap<QString, double>& values) const
{
    evaluateAll(values, nullptr);
}

void ParameterTable::evaluateAll(QMap<QString, double>& values, QStringList* unresolved,
                                 QStringList* cyclic) const
{
    QList<ParameterFault> faults;
    evaluateAll(values, &faults);
    // The list is rebuilt from what is absent in values, and either output pointer may be null. A
    // parameter that merely uses a cycle member appears here but not in cyclic, because its fault
    // is DependsOnFault.
    if (unresolved) {
        unresolved->clear();
        for (auto it = m_arguments.constBegin(); it != m_arguments.constEnd(); ++it) {
            if (!values.contains(it.key()))
                unresolved->append(it.key());
        }
    }
    if (cyclic) {
        cyclic->clear();
        for (const ParameterFault& fault : faults) {
            if (fault.kind == ParameterFault::Kind::Cycle)
                cyclic->append(fault.name);
        }
    }
}

namespace {

// One parameter in the dependency graph.
struct Node {
    // Both pointers refer into m_arguments, so the map must not be modified while the nodes exist.
    const QString* name = nullptr;
    const QString* text = nullptr;
    std::vector<int> uses;    // the parameters its text names, in name order
    QString unknownName;      // the first name it uses that is no parameter
    bool parsed = false;      // its text evaluates in collect mode
    bool tooDeep = false;
    bool selfReference = false;
    // Strongly connected components (Tarjan)
    int index = -1;
    // The smallest index known to be reachable within the unfinished part of the walk; it equals
    // index at the end only for the node that closes a component.
    int low = 0;
    bool onStack = false;
    // Outcome
    bool resolved = false;
    ParameterFault::Kind fault = ParameterFault::Kind::Malformed;
    QString detail;
};

} // namespace

void ParameterTable::evaluateAll(QMap<QString, double>& values, QList<ParameterFault>* faults) const
{
    values.clear();
    if (faults)
        faults->clear();

    // The graph: node i is the i-th parameter in name order.
    std::vector<Node> nodes(static_cast<size_t>(m_arguments.size()));
    QHash<QString, int> indexOf;
    indexOf.reserve(m_arguments.size());
    {
        int i = 0;
        for (auto it = m_arguments.constBegin(); it != m_arguments.constEnd(); ++it, ++i) {
            nodes[static_cast<size_t>(i)].name = &it.key();
            nodes[static_cast<size_t>(i)].text = &it.value().valueText;
            indexOf.insert(it.key(), i);
        }
    }
    // Runs once per node, when the walk enters it. The evaluator gathers the names in a sorted
    // map, so unknownName is the first unknown one in name order, not in text order.
    auto learnUses = [&](int v) {
        Node& node = nodes[static_cast<size_t>(v)];
        QMap<QString, double> used;
        double ignored = 0.0;
        node.parsed = CFDTDUtility::evaluateExpression(*node.text, used, ignored, true, false, &node.tooDeep);
        for (auto u = used.constBegin(); u != used.constEnd(); ++u) {
            const auto found = indexOf.constFind(u.key());
            if (found == indexOf.constEnd()) {
                if (node.unknownName.isNull())
                    node.unknownName = u.key();
            } else {
                // A self-reference is stored as a use too, but following it cannot lower low,
                // hence the separate flag.
                node.uses.push_back(found.value());
                if (found.value() == v)
                    node.selfReference = true;
            }
        }
    };
    // A parameter outside any cycle, once every parameter it uses is done.
    auto resolve = [&](int v) {
        Node& node = nodes[static_cast<size_t>(v)];
        // The order of the checks decides which fault is reported: for a = b + q, with b faulty
        // and q no parameter, a gets UnknownName and not DependsOnFault.
        if (!node.parsed) {
            node.fault = node.tooDeep ? ParameterFault::Kind::TooDeep : ParameterFault::Kind::Malformed;
            return;
        }
        if (!node.unknownName.isNull()) {
            node.fault = ParameterFault::Kind::UnknownName;
            node.detail = node.unknownName;
            return;
        }
        for (int w : node.uses) {
            if (!nodes[static_cast<size_t>(w)].resolved) {
                node.fault = ParameterFault::Kind::DependsOnFault;
                node.detail = *nodes[static_cast<size_t>(w)].name;
                return;
            }
        }
        double value = 0.0;
        if (!CFDTDUtility::evaluateExpression(*node.text, values, value, false, false)) {
            node.fault = ParameterFault::Kind::Malformed;
            return;
        }
        // A non-finite result never enters values, so parameters using this one become
        // DependsOnFault instead of spreading NaN or infinity.
        if (!std::isfinite(value)) {
            node.fault = ParameterFault::Kind::NotFinite;
            node.detail = std::isnan(value) ? QStringLiteral("NaN")
                                            : (value > 0 ? QStringLiteral("infinity") : QStringLiteral("-infinity"));
            return;
        }
        node.resolved = true;
        values.insert(*node.name, value);
    };

    // Tarjan's components, without recursion: a component is finished only
    // after every component it uses, so each parameter is evaluated once,
    // after all it depends on. A component of more than one parameter, or
    // one that names itself, is a reference cycle.
    int counter = 0;
    std::vector<int> componentStack;
    std::vector<std::pair<int, size_t>> frames; // node, next use to follow
    for (int root = 0; root < static_cast<int>(nodes.size()); ++root) {
        if (nodes[static_cast<size_t>(root)].index >= 0)
            continue;
        auto enter = [&](int v) {
            Node& node = nodes[static_cast<size_t>(v)];
            node.index = node.low = counter++;
            node.onStack = true;
            componentStack.push_back(v);
            learnUses(v);
            frames.emplace_back(v, 0);
        };
        enter(root);
        while (!frames.empty()) {
            const int v = frames.back().first;
            Node& node = nodes[static_cast<size_t>(v)];
            // The position is advanced before the used node is entered, so when this frame is on
            // top again it goes on with the next use. A used node that is already finished falls
            // through both tests below: its outcome is settled and it cannot share a component
            // with v.
            if (frames.back().second < node.uses.size()) {
                const int w = node.uses[frames.back().second++];
                Node& next = nodes[static_cast<size_t>(w)];
                if (next.index < 0)
                    enter(w);
                else if (next.onStack)
                    node.low = std::min(node.low, next.index);
                continue;
            }
            frames.pop_back();
            // Hands the result to the caller's frame, as a recursive call would on return.
            if (!frames.empty()) {
                Node& parent = nodes[static_cast<size_t>(frames.back().first)];
                parent.low = std::min(parent.low, node.low);
            }
            // Still tied to an earlier node: v stays on componentStack until that component's
            // first node closes it.
            if (node.low != node.index)
                continue;
            size_t first = componentStack.size() - 1;
            while (componentStack[first] != v)
                --first;
            // With a = b + 1 and b = 2 * a, a has index 0 and b index 1. From b the walk meets a
            // on the stack, so b.low becomes 0. Back at a, low equals index with two members on
            // the stack: a cycle. Its members are never evaluated and stay unresolved.
            const bool cycle = componentStack.size() - first > 1 || node.selfReference;
            for (size_t k = first; k < componentStack.size(); ++k) {
                Node& member = nodes[static_cast<size_t>(componentStack[k])];
                member.onStack = false;
                if (cycle)
                    member.fault = ParameterFault::Kind::Cycle;
                else
                    resolve(componentStack[k]);
            }
            componentStack.resize(first);
        }
    }

    if (!faults)
        return;
    // Going through the nodes rather than the walk order gives the faults in name order.
    for (const Node& node : nodes) {
        if (!node.resolved)
            faults->append(ParameterFault{*node.name, *node.text, node.fault, node.detail});
    }
}

QStringList ParameterTable::optimizedParameters(const QStringList& names) const
{
    QStringList result;
    if (!m_optimizationEnabled)
        return result;
    // Names that are no parameter are skipped, and a name given twice is returned twice if it
    // qualifies.
    for (const QString& name : names) {
        const auto it = m_arguments.constFind(name);
        if (it != m_arguments.constEnd() && it.value().optimize && !it.value().optValues.isEmpty())
            result.append(name);
    }
    return result;
}
