#pragma once

// "Example of object property": the example card properties of the objects server, from which
// the card editors add rows. It only shows and selects; row i is entry i of the list last
// handed to prepare.

#include "admin/Objectdesk/examplepicker.h"
#include "common/records.h"

class DialogGetObjProps : public ExamplePicker
{
    Q_OBJECT
public:
    explicit DialogGetObjProps(QWidget* parent = nullptr);

    void prepare(const QList<CardsProperty>& list);
    // On Ok the selected rows in selection order; else none.
    QList<int> open_objects() { return pickRows(); }
};
