#pragma once

// The Trackinlet kernel: the block input point for the earlier build: "+RESP:GTTRI" text reports.

#include "inputs/blockcore/inputpoint.h"

class Trackinlet : public TKernelInputPoint
{
    Q_OBJECT
public:
    explicit Trackinlet(QObject* parent = nullptr);
};
