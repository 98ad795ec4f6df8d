#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

class QDomNode;

// The environment settings of a project, read from its "Environment"
// element. The environment file name is only kept; no such file is opened.
class CFDTDEnvironment {
public:
    explicit CFDTDEnvironment(const QString& fileName);
    ~CFDTDEnvironment();

    // Overwrites the settings the element gives.
    void readXml(const QDomNode& element);

    // The project's length-unit index as read; it may lie outside the
    // length-unit table (see CFDTDUtility::isLengthUnit).
    int32_t lengthUnit() const { return m_lengthUnit; }

    const QString& fileName() const { return m_fileName; }
    const QString& workDir() const { return m_workDir; }
    double gridSize() const { return m_gridSize; }
    int32_t gridUnit() const { return m_gridUnit; }
    const QStringList& openHistory() const { return m_openHistory; }
    const QStringList& libraries() const { return m_libraries; }
    bool pasteCloneParameters() const { return m_pasteCloneParameters; }
    bool fastMoveRotate() const { return m_fastMoveRotate; }
    int32_t compatibilityVersion() const { return m_compatibilityVersion; }

private:
    QString m_fileName;
    QString m_workDir;
    int32_t m_lengthUnit = 3;
    double m_gridSize = 0.2;
    int32_t m_gridUnit = 3;
    QStringList m_openHistory;
    QStringList m_libraries;
    bool m_pasteCloneParameters = false;
    bool m_fastMoveRotate = false;
    int32_t m_compatibilityVersion = 21;
};
