#pragma once

// Real database cuts for tests, as a server restart or an outage makes them: the server ends the
// sessions of a test database (pg_terminate_backend) and refuses new ones or takes them again.
// The test's own session (TestDatabase::db) is left alone, so that it can look at the rows.

#include "testsupport/testdb.h"

// Ends every other session of tdb's database and waits (up to waitMs) until they are gone.
// Returns how many it ended, or -1 on failure.
int endOtherSessions(TestDatabase& tdb, int waitMs = 5000);

// ALLOW_CONNECTIONS of tdb's database: false refuses new sessions (and ends the others, as above),
// true takes them again.
bool allowConnections(TestDatabase& tdb, bool on);
