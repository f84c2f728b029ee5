#pragma once

// "Example of sensors": the example sensors of the objects server, from which the sensor editors
// add rows. Row i is entry i of the list last handed to prepare.

#include "admin/Objectdesk/examplepicker.h"
#include "admin/Objectdesk/sensexample.h"

class DialogGetSensors : public ExamplePicker
{
    Q_OBJECT
public:
    explicit DialogGetSensors(QWidget* parent = nullptr);

    void prepare(const QList<SensExample>& examples);
    // On Ok the selected rows in selection order; else none.
    QList<int> open_sensors() { return pickRows(); }

    // The calibration column: each entry as "Hz:L", in table order.
    static QString rateText(const QByteArray& rate);
};
