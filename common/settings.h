#pragma once

#include <QSettings>
#include <QSqlError>
#include <QString>

// "%1/%2.ini" (or ".ini_def" for the template) beside the running executable, %2 its name up to the first dot.
QString getIniNameDefault(bool templ);

// Adds to settings every key of templ's top-level groups that settings lacks, then syncs it.
void rebuildSettingsByTemplate(QSettings& settings, QSettings& templ);

// Registers and opens the named connection from the database keys of group (or of the "BaseIni" file).
QSqlError openDataBaseBySettings(QString& connectionName, QSettings& settings, const QString& group,
                                 QString databaseName);

// Absolute path of dir joined with a relative name, or an empty text when the name would leave dir
// (absolute paths, "..", empty names). Used wherever outside input becomes a file name.
QString pathInside(const QString& dir, const QString& name);

// A password kept in a settings file: "enc:" and the base64 of the text XOR-ed with a fixed key
// keeps it out of plain sight, nothing more. A value without the marker is read as it stands.
QString protectStoredPassword(const QString& clear);
QString readStoredPassword(const QString& stored);
