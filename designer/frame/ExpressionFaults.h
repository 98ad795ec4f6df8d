#pragma once

#include <QString>
#include <QStringList>

// Values of the scene whose expression text gives no finite number: a text
// that does not evaluate (an unknown name or function, a malformed text, a
// number out of range such as 1e400) or that evaluates to an infinity or a
// NaN (1/0, 0/0, log(0)). The evaluation falls back to the stored number,
// which leaves a body out or puts it in the wrong place; each such value is
// kept here, with the model whose body was being built, until the driver
// takes the list and refuses the project.
namespace ExpressionFaults {

// While one lives, the faults found on this thread belong to the model
// named; the model of an enclosing owner comes back when it ends.
class Owner {
public:
    explicit Owner(const QString& model);
    ~Owner();
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

private:
    QString m_previous;
    bool m_hadPrevious;
};

// Notes a value: where names the element and attribute it was read from
// ("element Width (line 12), attribute \"svalue\""), or is empty; text is
// the expression and why says what is wrong with it.
void note(const QString& where, const QString& text, const QString& why);
// Notes a value whose fault is not its text (a unit index outside its
// table): where names the element and attribute, why says what is wrong.
void noteFault(const QString& where, const QString& why);
// Notes a fault given whole ("element Height (line 12), attribute ...: ...").
void noteFault(const QString& text);

// Why the expression text gives no finite number against the parameter
// values; empty when it gives one (result then holds it).
QString problem(const QString& text, double& result);

// The faults kept since the last call, each once in the order found, as
// "model \"name\": element ..., attribute ...: \"text\" why"; the list is
// emptied.
QStringList take();

} // namespace ExpressionFaults
