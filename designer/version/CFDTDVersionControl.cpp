/*
 * Loads an XML version record into a process-wide object and formats module versions from it. A
 * load first checks the root element and only then overwrites fields one by one, so a rejected
 * file leaves the object as it was. Version queries read the module map that loading fills, and
 * work before any load as well, from the defaults.
 */
#include "CFDTDVersionControl.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <algorithm>

// Constructed before the file name below, since globals in one source file are initialised in
// order of definition; the constructor must therefore not use that name.
CFDTDVersionControl g_versionControl;
const QString g_versionFileName = QStringLiteral("VEXOVC.xml");

namespace {

// A missing or non-numeric attribute gives 0, not the -1 that marks an unknown version number.
int32_t intAttribute(const QDomElement& element, const char* name)
{
    return element.attribute(QString::fromLatin1(name)).toInt();
}

QDate dateAttributes(const QDomElement& element)
{
    QDate date;
    // Missing parts arrive as 0, which is no valid month or day, so the result is then an invalid
    // date.
    date.setDate(intAttribute(element, "year"), intAttribute(element, "month"),
                 intAttribute(element, "day"));
    return date;
}

QString twoDigits(int32_t n)
{
    return n >= 10 ? QString::number(n) : QStringLiteral("0") + QString::number(n);
}

} // namespace

CFDTDVersionControl::CFDTDVersionControl()
    : m_platform(QStringLiteral("Unknown")), m_lastUpdateDate(1900, 1, 1), m_updateInterval(-1)
{
}

void CFDTDVersionControl::load()
{
    load(QCoreApplication::applicationDirPath() + QStringLiteral("/") + g_versionFileName);
}

void CFDTDVersionControl::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QDomDocument document;
    if (!document.setContent(&file))
        return;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("Document"))
        return;
    if (root.attribute(QStringLiteral("type")) != QLatin1String("versioncontrol"))
        return;
    if (root.attribute(QStringLiteral("version")) != QLatin1String("1.00.00"))
        return;

    // Nothing is cleared first: a second load merges into the earlier values, and elements absent
    // from the new file keep their old ones.
    for (QDomElement child = root.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (tag == QLatin1String("Platform")) {
            m_platform = child.attribute(QStringLiteral("value"));
        } else if (tag == QLatin1String("URL")) {
            m_url = child.attribute(QStringLiteral("value"));
        } else if (tag == QLatin1String("UpdateInterval")) {
            m_updateInterval = intAttribute(child, "value");
        } else if (tag == QLatin1String("LastUpdateDate")) {
            m_lastUpdateDate = dateAttributes(child);
        } else if (tag == QLatin1String("Modules")) {
            for (QDomElement module = child.firstChildElement(); !module.isNull();
                 module = module.nextSiblingElement()) {
                const QString key = module.tagName();
                for (QDomElement item = module.firstChildElement(); !item.isNull();
                     item = item.nextSiblingElement()) {
                    const QString itemTag = item.tagName();
                    if (itemTag == QLatin1String("Filename")) {
                        // The map's operator[] creates the entry on first use with all numbers at
                        // -1, so a module listed without a version is present but still has no
                        // version text.
                        m_modules[key].filename = item.attribute(QStringLiteral("value"));
                    } else if (itemTag == QLatin1String("Version")) {
                        ModuleVersionInfo& info = m_modules[key];
                        info.major = intAttribute(item, "major");
                        info.minor = intAttribute(item, "minor");
                        info.release = intAttribute(item, "release");
                    } else if (itemTag == QLatin1String("ReleaseDate")) {
                        m_modules[key].releaseDate = dateAttributes(item);
                    }
                }
            }
        }
    }
}

QString CFDTDVersionControl::moduleVersion(const QString& key, bool withRelease) const
{
    int32_t major = -1;
    int32_t minor = -1;
    int32_t release = -1;
    const auto it = m_modules.constFind(key);
    if (it != m_modules.constEnd()) {
        major = it.value().major;
        minor = it.value().minor;
        release = it.value().release;
    }
    // This key gets a version even without an entry: -1, -1, -1 becomes 7, 90, 1, giving
    // "7.90.01".
    if (key == QLatin1String("CASEFORGE")) {
        major = std::max(major, 7);
        minor = std::max(minor, 90);
        release = std::max(release, 1);
    }
    // A negative release rejects the version even when the caller did not ask for the release.
    if (major < 0 || minor < 0 || release < 0)
        return QStringLiteral("Not Available");
    QString text = QString::number(major) + QStringLiteral(".") + twoDigits(minor);
    if (withRelease)
        text += QStringLiteral(".") + twoDigits(release);
    return text;
}
