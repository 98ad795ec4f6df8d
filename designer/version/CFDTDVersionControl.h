#pragma once

#include <QDate>
#include <QMap>
#include <QString>
#include <cstdint>

// Installed version of one program module.
struct ModuleVersionInfo {
    QString filename;
    int32_t major = -1;
    int32_t minor = -1;
    int32_t release = -1;
    QDate releaseDate;
};

// The version-control record read from "VEXOVC.xml" beside the executable.
// Without a usable file every field keeps its default; nothing is reported.
class CFDTDVersionControl {
public:
    CFDTDVersionControl();

    // Reads the file beside the running program's executable
    // (QCoreApplication::applicationDirPath() + "/" + g_versionFileName).
    // Needs the application object.
    void load();

    // Reads the given file; the same rules as load().
    void load(const QString& path);

    // "major.minor" or, with withRelease, "major.minor.release", minor and
    // release with at least two digits; "Not Available" when the module is
    // unknown or a number is negative. The case builder's own key
    // "CASEFORGE" never falls below 7.90.01.
    QString moduleVersion(const QString& key, bool withRelease) const;

    const QString& platform() const { return m_platform; }
    const QString& url() const { return m_url; }
    const QDate& lastUpdateDate() const { return m_lastUpdateDate; }
    int32_t updateInterval() const { return m_updateInterval; }
    const QMap<QString, ModuleVersionInfo>& modules() const { return m_modules; }

private:
    QString m_platform;
    QString m_url;
    QDate m_lastUpdateDate;
    int32_t m_updateInterval;
    QMap<QString, ModuleVersionInfo> m_modules;
};

// The other tools know the record by this name.
using VersionControlInfo = CFDTDVersionControl;

extern CFDTDVersionControl g_versionControl;
extern const QString g_versionFileName; // "VEXOVC.xml"
