/*
 * Differs from its sibling stages only in the strings given to TStreamPeer.
 */
#include "servers/Formulasense/tkernelformulasense.h"

TKernelFormulasense::TKernelFormulasense(QObject* parent)
    : TStreamPeer(QStringLiteral("Formulasense"), QStringLiteral("31:8b2f6c0d1e47"), parent)
{
}
