#pragma once

// Database faults on demand: rows named, described or logged in as "boom", or holding the value
// bytes "boom", cannot be written; rows named "undeletable" cannot be deleted, in every table whose rows the commands write. Lets a test fail a command half-way
// and check that nothing of it stays.

#include "testsupport/testdb.h"

inline bool installFaults(TestDatabase& tdb)
{
    bool ok = tdb.exec(QStringLiteral(
        "CREATE OR REPLACE FUNCTION public.test_fault() RETURNS trigger AS $$ "
        "BEGIN "
        "IF TG_OP IN ('INSERT', 'UPDATE') AND 'boom' IN (to_jsonb(NEW)->>'Name', to_jsonb(NEW)->>'Login', "
        "to_jsonb(NEW)->>'Description') "
        "THEN RAISE EXCEPTION 'test fault on write'; END IF; "
        "IF TG_OP IN ('INSERT', 'UPDATE') AND to_jsonb(NEW)->>'Value' IN ('\\x626f6f6d', 'boom') "
        "THEN RAISE EXCEPTION 'test fault on value'; END IF; "
        "IF TG_OP = 'DELETE' AND 'undeletable' IN (to_jsonb(OLD)->>'Name', to_jsonb(OLD)->>'Login') "
        "THEN RAISE EXCEPTION 'test fault on delete'; END IF; "
        "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; "
        "RETURN NEW; "
        "END $$ LANGUAGE plpgsql"));
    const char* const tables[] = {"Objects_property", "Sensors", "Commands", "Params", "Templates", "Groups",
                                  "Connections"};
    for (const char* table : tables) {
        ok = ok
            && tdb.exec(QStringLiteral("CREATE TRIGGER test_fault BEFORE INSERT OR UPDATE OR DELETE ON \"%1\" "
                                       "FOR EACH ROW EXECUTE FUNCTION public.test_fault()")
                            .arg(QLatin1String(table)));
    }
    return ok;
}
