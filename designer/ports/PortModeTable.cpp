/*
 * Sizes, empties and reads the tables of port modes, and builds the mode objects that refer to
 * five such tables each. Reading checks the announced dimensions first, allocates zeroed samples
 * and then fills them from the child elements. Values absent from the scene therefore stay zero.
 */
#include "PortModeTable.h"

#include <QDomElement>
#include <QDomNode>
#include <algorithm>

#include "frame/ProjectRefusal.h"
#include "frame/SceneNumbers.h"

// Needs modeCount, rows and cols set beforehand and discards earlier entries. The cast widens the
// product before it is multiplied.
void PortModeTable::allocate()
{
    entries.assign(modeCount, PortModeEntry());
    for (PortModeEntry& e : entries)
        e.field.assign(static_cast<std::size_t>(rows) * cols, 0.0);
}

// Leaves rows and cols as they are; readXml resets them itself.
void PortModeTable::clear()
{
    entries.clear();
    entries.shrink_to_fit();
    modeCount = 0;
}

void PortModeTable::readXml(const QDomElement& element)
{
    // A negative number becomes 0 here, as the cast to unsigned would otherwise turn it into a
    // huge size.
    const auto count = [&](const char* name) {
        return static_cast<uint32_t>(std::max<int32_t>(0, SceneNumbers::wholeNumber(element, name)));
    };
    const uint32_t num = count("num");
    const uint32_t r = count("rows");
    const uint32_t c = count("cols");
    clear();
    rows = 0;
    cols = 0;
    // The sizes come from the scene and size the table before its values
    // are read: a table larger than any scene can list is refused.
    const uint64_t values = uint64_t(num) * r * c;
    if (num > kMaxModes || values > kMaxValues) {
        ProjectRefusal::refuse(QStringLiteral("Element %1 (line %2): a mode table of %3 modes of %4 x %5 samples; a table "
                                              "holds at most %6 modes and %7 samples.")
                                   .arg(element.tagName())
                                   .arg(element.lineNumber())
                                   .arg(num)
                                   .arg(r)
                                   .arg(c)
                                   .arg(kMaxModes)
                                   .arg(kMaxValues));
        // The table was cleared above, so a refused element leaves it empty with zero rows and
        // columns.
        return;
    }
    modeCount = num;
    rows = r;
    cols = c;
    allocate();
    const std::size_t samples = static_cast<std::size_t>(rows) * cols;
    std::size_t k = 0;
    // k advances for every child node, so one that is not a mode uses up an entry, which stays
    // zeroed. Surplus children are not read.
    for (QDomNode node = element.firstChild(); !node.isNull() && k < modeCount; node = node.nextSibling(), ++k) {
        const QDomElement mode = node.toElement();
        if (mode.isNull() || mode.tagName() != QLatin1String("Mode"))
            continue;
        PortModeEntry& entry = entries[k];
        entry.cutoff = SceneNumbers::number(mode, "frequency");
        std::size_t j = 0;
        for (QDomNode f = mode.firstChild(); !f.isNull() && j < samples; f = f.nextSibling(), ++j) {
            const QDomElement field = f.toElement();
            if (field.isNull() || field.tagName() != QLatin1String("Field"))
                continue;
            // The scene lists samples column by column, while the table stores them row by row.
            // With 3 rows and 2 columns, j = 4 is row 1, column 1 and goes to entry 3.
            const std::size_t row = j % rows, col = j / rows;
            entry.field[row * cols + col] = SceneNumbers::number(field, "value");
        }
    }
}

// Keeps the pointers in argument order and reads nothing through them; the other two mode classes
// are built the same way.
TTEMode::TTEMode(PortModeTable* t1, PortModeTable* t2, PortModeTable* t3, PortModeTable* t4, PortModeTable* t5)
    : CFDTDObject(QString()), m_tables{t1, t2, t3, t4, t5}
{
}

TTMMode::TTMMode(PortModeTable* t1, PortModeTable* t2, PortModeTable* t3, PortModeTable* t4, PortModeTable* t5)
    : CFDTDObject(QString()), m_tables{t1, t2, t3, t4, t5}
{
}

TTEMMode::TTEMMode(PortModeTable* t1, PortModeTable* t2, PortModeTable* t3, PortModeTable* t4, PortModeTable* t5)
    : CFDTDObject(QString()), m_tables{t1, t2, t3, t4, t5}
{
}
