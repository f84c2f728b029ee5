#include "mapstore/mapdb.h"
