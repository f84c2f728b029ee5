#pragma once

// The Blockinlet kernel: the block input point for binary block datagrams, black-box reads and settings exchange.

#include "inputs/blockcore/inputpoint.h"

class Blockinlet : public TKernelInputPoint
{
    Q_OBJECT
public:
    explicit Blockinlet(QObject* parent = nullptr);
};
