// Searches over the semantic base of the database back end: objects that link to an object, and
// the address search (region, settlement, street, house number to one map point).

#pragma once

#include "mapstore/msem.h"

#include <QString>

// The objects of template `lowerTemplate` linking to `so`: whole objects, or light ones (Sem_Id,
// template, map and field 1 as Windows-1251 text, an empty text as "none"). Null when there is
// none or the link table is missing.
MSemObjs* FindIncomingObjs(MSemObject* so, int lowerTemplate, bool whole);

// Likeness of two texts, 0..1 (1 for texts equal ignoring case).
double countWordsCorrelationCoefficient(QString a, QString b);
// 1.0 when two house numbers are equal ignoring blanks, apostrophes, full stops, the letter "д"
// and case; 0.0 otherwise or when either is empty.
double countHouseNumbersCorrelationCoefficient(QString a, QString b);

// The point of an address, in 1e-7 degree. Texts are Windows-1251 bytes; the lengths say how many
// bytes of the settlement and house texts are compared and how many street bytes are read.
// Result: 1 the house itself, 2 the two houses nearest in number, 3 the street, 0 no point (x and
// y are then untouched). `walk` false runs one joined statement instead (result always 0).
int getAddressPointByTexts(char* region, char* settlement, int settlementLen, char* street, int streetLen, char* house,
                           int houseLen, int* x, int* y, bool exactStreet, bool walk);
int getAddressPointByTexts(char* settlement, int settlementLen, char* street, int streetLen, char* house, int houseLen,
                           int* x, int* y, bool exactStreet);

// Kept between address searches: the settlements (read once), the streets of the last
// settlement and its Sem_Id (0 after a search that found no settlement).
extern MSemObjs* sos_settlements;
extern MSemObjs* sos_streets;
extern qint64 isf_NO_city;

// Drops the kept settlement and street lists (after the address data changed).
void drop_address_caches();
