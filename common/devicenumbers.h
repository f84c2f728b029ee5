#pragma once

// Device numbers. A receiver knows a device by its object's "modem" value, so within one device
// type (the object's "hard_type" value; an object without one has the empty type) no two objects
// may share a device number. Objects without a device number (no or an empty "modem") are none.
// The statements here are shared by every writer of object cards.

#include <QString>

namespace DeviceNumbers {

// Taken before a check, held to the commit, whichever server writes: two objects given one number
// at once would each pass, the other's number not yet committed.
inline QString lockSql()
{
    return QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Objects_property'), hashtext('modem'))");
}

// Every object with a device number as "dev" (id, modem, kind): its first "modem" row and its
// first "hard_type" value; the statement that follows reads it.
inline QString devicesSql()
{
    return QStringLiteral(
        "WITH dev AS (SELECT DISTINCT ON (p.\"Id_objects\") p.\"Id_objects\" AS id, p.\"Value\" AS modem, "
        "coalesce((SELECT h.\"Value\" FROM \"Objects_property\" h WHERE h.\"Id_objects\" = p.\"Id_objects\" "
        "AND h.\"Name\" = 'hard_type' ORDER BY h.\"Id\" LIMIT 1), CAST('' AS bytea)) AS kind "
        "FROM \"Objects_property\" p WHERE p.\"Name\" = 'modem' ORDER BY p.\"Id_objects\", p.\"Id\") ");
}

// The identity (id, modem, kind) of each object of the bound id array that has a device number.
inline QString identitiesSql()
{
    return devicesSql()
        + QStringLiteral("SELECT id, modem, kind FROM dev WHERE id = ANY (CAST(? AS integer[])) AND length(modem) > 0");
}

// The first object of the bound id array whose device number another object of the same type has
// too, and that other one; no row when there is none.
inline QString clashSql()
{
    return devicesSql()
        + QStringLiteral("SELECT a.id, b.id FROM dev a JOIN dev b ON b.modem = a.modem AND b.kind = a.kind "
                         "AND b.id <> a.id WHERE a.id = ANY (CAST(? AS integer[])) "
                         "AND length(a.modem) > 0 ORDER BY a.id, b.id LIMIT 1");
}

} // namespace DeviceNumbers
