// The single instance of a parameter form, made on first use with the parent of that call. Held
// by a guarded pointer: once the shell's page deletes the form, the next call makes a new one.
#pragma once

#include <QPointer>
#include <QWidget>

template <class Form>
Form* formInstance(QPointer<Form>& slot, QWidget* parent) {
  if (!slot)
    slot = new Form(parent);
  return slot.data();
}
