// Preset search places: the array "Places" of group "PresetSearchPlaces" in Settings/Find.ini,
// the selector of the tool bar, adding, erasing and showing a place.
//
// Entries whose lower object is not found at start (a moved map, a database that was down) are not
// offered but stay in the file: every write puts them back at their positions, and a new place goes
// after the last saved entry, so no saved place is lost or overwritten.
#include "plugins/Find/find.h"

#include <QComboBox>
#include <QSettings>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"

namespace {

const QString kPlacesGroup = QStringLiteral("PresetSearchPlaces");
const QString kPlacesArray = QStringLiteral("Places");

MPlace readPlace(const QSettings& s)
{
    MPlace p;
    p.lowerSemId = s.value(QStringLiteral("BottomObject")).toString().toLongLong();
    p.upperSemId = s.value(QStringLiteral("TopObject")).toString().toLongLong();
    p.lowerTemplate = quint16(s.value(QStringLiteral("BottomObjectTmpltNum")).toString().toInt());
    p.upperTemplate = quint16(s.value(QStringLiteral("TopObjectTmpltNum")).toString().toInt());
    return p;
}

void writePlace(QSettings& s, const MPlace& p)
{
    s.setValue(QStringLiteral("TopObject"), QString::number(p.upperSemId));
    s.setValue(QStringLiteral("TopObjectTmpltNum"), QString::number(p.upperTemplate));
    s.setValue(QStringLiteral("BottomObject"), QString::number(p.lowerSemId));
    s.setValue(QStringLiteral("BottomObjectTmpltNum"), QString::number(p.lowerTemplate));
}

} // namespace

MSemObject* Find::lookUpObject(qint64 semId, quint16 tmplt) const
{
    if (semId == 0)
        return nullptr;
    if (baseType == 0) {
        MFind search;
        search.base = GetGlobalSemBase();
        if (!search.Find(semId) || !search.result || !search.result->list || search.result->list->isEmpty())
            return nullptr;
        auto* copy = new MSemObject;
        copy->Copy(search.result->list->first());
        return copy;
    }
    // The whole read also for the selector: the light one answers an object even for an id
    // that has no row, so a place whose object is gone would still be offered.
    return find_whole_sem_obj(semId, tmplt);
}

void Find::readPlaces()
{
    places.clear();
    placeSlots.clear();
    unresolvedPlaces.clear();
    QSettings s(SettingsFile(), QSettings::IniFormat);
    s.beginGroup(kPlacesGroup);
    const int n = s.beginReadArray(kPlacesArray);
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        unresolvedPlaces.append(qMakePair(i, readPlace(s)));
    }
    s.endArray();
}

void Find::fillPlacesCombo()
{
    // Every saved entry is looked up again, those missing last time too; the ones not found stay
    // in the file but get no selector entry.
    QMap<int, MPlace> all;
    for (int i = 0; i < places.size(); ++i)
        all.insert(placeSlots.at(i), places.at(i));
    for (const auto& u : qAsConst(unresolvedPlaces))
        all.insert(u.first, u.second);
    places.clear();
    placeSlots.clear();
    unresolvedPlaces.clear();
    placesCombo->clear();
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        MSemObject* lower = lookUpObject(it.value().lowerSemId, it.value().lowerTemplate);
        if (lower) {
            places.append(it.value());
            placeSlots.append(it.key());
            addPlaceItem(ObjectName(lower));
        } else {
            unresolvedPlaces.append(qMakePair(it.key(), it.value()));
        }
        delete lower;
    }
}

void Find::writePlaces()
{
    // Every entry the file holds, offered or not, in file order.
    QMap<int, MPlace> all;
    for (int i = 0; i < places.size(); ++i)
        all.insert(placeSlots.at(i), places.at(i));
    for (const auto& u : qAsConst(unresolvedPlaces))
        all.insert(u.first, u.second);

    QSettings s(SettingsFile(), QSettings::IniFormat);
    s.remove(kPlacesGroup);
    s.beginGroup(kPlacesGroup);
    s.beginWriteArray(kPlacesArray);
    QMap<int, int> moved; // old slot -> new slot
    int k = 0;
    for (auto it = all.constBegin(); it != all.constEnd(); ++it, ++k) {
        s.setArrayIndex(k);
        writePlace(s, it.value());
        moved.insert(it.key(), k);
    }
    s.endArray();
    s.endGroup();
    for (int& slot : placeSlots)
        slot = moved.value(slot);
    for (auto& u : unresolvedPlaces)
        u.first = moved.value(u.first);
}

int Find::nextPlaceSlot() const
{
    int next = 0;
    for (int slot : placeSlots)
        next = qMax(next, slot + 1);
    for (const auto& u : unresolvedPlaces)
        next = qMax(next, u.first + 1);
    return next;
}

void Find::addPlaceItem(const QString& name)
{
    // The combo is narrower than a long name: the tip shows it whole.
    placesCombo->addItem(name);
    placesCombo->setItemData(placesCombo->count() - 1, name, Qt::ToolTipRole);
}

void Find::AddPlaceBtnClicked()
{
    MSearchHistoryStep* last = GlobalHistory ? GlobalHistory->last() : nullptr;
    if (!last || !last->upper || !last->lower)
        return;
    MPlace p;
    p.upperSemId = last->upper->Sem_Id;
    p.upperTemplate = last->upper->templateNo;
    p.lowerTemplate = last->lower->templateNo;
    p.lowerSemId = last->lower->Sem_Id;
    addPlaceItem(ObjectName(last->lower));
    const int slot = nextPlaceSlot();
    places.append(p);
    placeSlots.append(slot);

    QSettings s(SettingsFile(), QSettings::IniFormat);
    s.beginGroup(kPlacesGroup);
    s.beginWriteArray(kPlacesArray);
    s.setArrayIndex(slot);
    writePlace(s, p);
    s.endArray();
    s.endGroup();
}

void Find::ErasePlaceBtnClicked()
{
    // The entry the selector shows: FindPlace keeps it equal to placeIndex.
    const int i = placesCombo->currentIndex();
    if (i < 0 || i >= places.size())
        return;
    placesCombo->removeItem(i);
    places.removeAt(i);
    placeSlots.removeAt(i);
    writePlaces();
    placeIndex = qMin(i, places.size() - 1);
    placesCombo->setCurrentIndex(placeIndex);
}

void Find::FindPlace(int index)
{
    if (index < 0 || index >= places.size())
        return;
    placeIndex = index;
    if (placesCombo->currentIndex() != index)
        placesCombo->setCurrentIndex(index);
    const MPlace p = places.at(index);
    MSemObject* lower = lookUpObject(p.lowerSemId, p.lowerTemplate);
    MSemObject* upper = lookUpObject(p.upperSemId, p.upperTemplate);
    if (!lower && !upper)
        return;
    MSearchHistoryStep* last = GlobalHistory ? GlobalHistory->last() : nullptr;
    if (last && last->upper && last->lower && upper && lower && last->upper->Sem_Id == upper->Sem_Id
        && last->lower->Sem_Id == lower->Sem_Id) {
        delete lower;
        delete upper;
        return;
    }
    auto* step = new MSearchHistoryStep;
    if (upper) {
        step->upper = new MSemObject;
        step->upper->Copy(upper);
    }
    if (lower) {
        step->lower = new MSemObject;
        step->lower->Copy(lower);
    }
    if (!GlobalHistory)
        GlobalHistory = new MSearchHistory;
    if (baseType == 0) {
        FillTabsAnyway(step->upper, step->lower);
        SetSelection(topTabs, step->lower);
    } else {
        FillTabs(step->upper, true, step->lower, true);
    }
    GlobalHistory->append(step);
    delete lower;
    delete upper;
}
