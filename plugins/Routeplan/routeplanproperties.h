#pragma once

// The property tables of a route check rule and of one of its sections: rows, filling, the
// values a row accepts and what a changed value does to the record. No widgets: the plug-in puts
// the delegates on the view and keeps the model's change signal away while a table is filled.

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

class QStandardItemModel;
struct RouteData;
struct RouteSectionData;

class RouteplanProperties
{
    Q_DECLARE_TR_FUNCTIONS(Routeplan)
public:
    enum RuleRow { RowCheckType = 0, RowObjects = 1 };
    enum SectionRow {
        RowName = 0,
        RowMessageIn = 1,
        RowMessageOut = 2,
        RowSchedule = 3,
        RowTimeIn = 4,
        RowInAhead = 5,
        RowInBehind = 6,
        RowTimeOut = 7,
        RowOutAhead = 8,
        RowOutBehind = 9,
        RowDelay = 10,
    };

    // Names of the check time types, index = checkTimeType.
    static QStringList typeNames();

    static void prepareRule(QStandardItemModel* model, const RouteData* rule, const QString& objectsText);
    static void fillRule(QStandardItemModel* model, const RouteData* rule, const QString& objectsText);
    static void prepareSection(QStandardItemModel* model, const RouteSectionData* section);
    static void fillSection(QStandardItemModel* model, const RouteSectionData* section);

    // Whether a section row takes the value: the three time rows only a text that is a time.
    static bool acceptsSectionValue(int row, const QVariant& value);
    // Writes the value into the section; returns whether the table must be filled again.
    static bool changeSection(RouteSectionData* section, int row, const QVariant& value);
    static void changeRule(RouteData* rule, int row, const QVariant& value);

    // A new section starts from the settings of the section last edited.
    static void shortcopy(RouteSectionData* dst, const RouteSectionData* src);
    static void copyRouteSomeProps(RouteData* dst, const RouteData* src);
    // The copies a delete keeps to give back on undo: derived fields made consistent again.
    static RouteSectionData* keptCopy(const RouteSectionData* section);
    static RouteData* keptCopy(const RouteData* rule);

private:
    static void setSchedule(RouteSectionData* section, bool on);
};
