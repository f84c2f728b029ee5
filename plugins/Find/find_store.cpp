// The map-store connection of the database back end and the list of existing tables.
#include "plugins/Find/find.h"

bool Find::create_Connection()
{
    LoadSettings();
    return false;
}

void Find::read_list_of_existing_tables()
{
}
