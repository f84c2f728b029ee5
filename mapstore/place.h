// What the find plug-in keeps between its searches: the search history (pairs of an upper and a
// lower object) and saved search places.

#pragma once

#include "mapstore/msem.h"

class MSearchHistoryStep
{
public:
    MSearchHistoryStep() = default;
    ~MSearchHistoryStep();
    MSearchHistoryStep(const MSearchHistoryStep&) = delete;
    MSearchHistoryStep& operator=(const MSearchHistoryStep&) = delete;

    MSemObject* upper = nullptr; // owned
    MSemObject* lower = nullptr; // owned
};

class MSearchHistory
{
public:
    MSearchHistory() = default;
    ~MSearchHistory();
    MSearchHistory(const MSearchHistory&) = delete;
    MSearchHistory& operator=(const MSearchHistory&) = delete;

    QList<MSearchHistoryStep*>* steps = nullptr; // owned, in the order added
    unsigned int counter = 0;

    // Appends a step (the history owns it), creating the list.
    void append(MSearchHistoryStep* step);
    MSearchHistoryStep* last() const;
};

// The find plug-in's history; the library never reads it.
extern MSearchHistory* GlobalHistory;

class MPlace
{
public:
    MPlace() = default;

    qint64 key = 0;
    qint32 x = 0;
    qint32 y = 0;
    qint32 scale = 0;
    qint64 upperSemId = 0;
    quint16 upperTemplate = 0;
    quint16 lowerTemplate = 0;
    qint64 lowerSemId = 0;
    QString name;
    quint8 startPlace = 0;
};
