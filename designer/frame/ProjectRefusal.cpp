/*
 * Keeps refusals in one process-wide list that doubles as the refused flag, so draining it with
 * takeLines() also clears isRefused().
 */
#include "ProjectRefusal.h"

#include <cstdio>

namespace ProjectRefusal {

namespace {

QStringList& keptLines()
{
    static QStringList lines;
    return lines;
}

} // namespace

void refuse(const QString& line)
{
    keptLines().append(line);
    const QByteArray text = line.toLocal8Bit();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so a later abort cannot lose it in the buffer.
    std::fflush(stdout);
}

bool isRefused()
{
    return !keptLines().isEmpty();
}

QStringList takeLines()
{
    QStringList lines;
    lines.swap(keptLines());
    return lines;
}

} // namespace ProjectRefusal
