-- The GUI clients' own database logins. At every "Get_connection" the supervisor makes or renews
-- one login per user (a member of its client role, scripts/lib/client-role.sql) with a new random
-- password, and notes here whose it is. Row-level security on the tables that hold objects'
-- data lets such a login read only the rows of the objects its user may observe ("Person_Setup"
-- "Type" 1 with code 201, or 300 for meters), and of the operative layers' content only that of
-- the layers he may observe or edit ("Type" 2); an administrator's login reads every row. The
-- policies themselves are made by client-role.sql, for the client role it is run for.
-- Idempotent.

-- Login role name -> user id ("Connections"."Id"). Written only by api.client_login_set.
CREATE TABLE IF NOT EXISTS public."ClientLogins" (
    "Role"    name PRIMARY KEY,
    "Id_user" integer NOT NULL
);
REVOKE ALL ON public."ClientLogins" FROM PUBLIC;

-- The user of this session's login, NULL for any other login. Keyed by session_user: SET ROLE
-- to the client role changes current_user, never whose rows are shown.
CREATE OR REPLACE FUNCTION api.client_user()
RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT l."Id_user" FROM public."ClientLogins" l
      JOIN public."Connections" c ON c."Id" = l."Id_user"
     WHERE l."Role" = session_user
$$;

-- Whether this session's user is an administrator (every row is his).
CREATE OR REPLACE FUNCTION api.client_sees_all()
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce((SELECT c."Admin" FROM public."Connections" c WHERE c."Id" = api.client_user()), false)
$$;

-- The objects this session's user may observe; read anew by every statement, so a withdrawn
-- right takes effect at once. Never object 0, the servers themselves: of their lines the row
-- rules take the servers' own for a user who observes the system messages (api.client_sees_system).
CREATE OR REPLACE FUNCTION api.client_objects()
RETURNS integer[]
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(array_agg(DISTINCT ps."Id_object"), '{}')
      FROM public."Person_Setup" ps
     WHERE ps."Id_connect" = api.client_user() AND ps."Type" = 1 AND ps."Id_object" <> 0
       AND (ps."Id_PersProp" = 201
            -- A meter's right, on a meter only (as the supervisor reads it).
            OR (ps."Id_PersProp" = 300 AND EXISTS (SELECT 1 FROM meter."Objects" m WHERE m."Id" = ps."Id_object")))
$$;

-- Whether this session's user observes the system messages: the servers' own lines of object 0,
-- the pseudo-object "Show system messages" of the personal setup.
CREATE OR REPLACE FUNCTION api.client_sees_system()
RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT EXISTS (SELECT 1 FROM public."Person_Setup" ps
                    WHERE ps."Id_connect" = api.client_user() AND ps."Type" = 1 AND ps."Id_object" = 0
                      AND ps."Id_PersProp" = 201)
$$;

-- The operative-check layers whose content (shapes, rules, interception plans, alarm zones) this
-- session's user may see: those he may observe (201) or edit (205), as Routewatch shows them.
CREATE OR REPLACE FUNCTION api.client_layers()
RETURNS integer[]
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(array_agg(DISTINCT ps."Id_object"), '{}')
      FROM public."Person_Setup" ps
     WHERE ps."Id_connect" = api.client_user() AND ps."Type" = 2 AND ps."Id_PersProp" IN (201, 205)
$$;

-- The stored documents this session's user may open: the "Definition"s of the tree entries he
-- holds "Permission" 1 on.
CREATE OR REPLACE FUNCTION api.client_documents()
RETURNS text[]
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(array_agg(DISTINCT d."Definition"), '{}')
      FROM public."Docs" d JOIN public."Docs_permission" p ON p."Id_doc" = d."Id"
     WHERE p."Id_connection" = api.client_user() AND p."Permission" = 1
$$;

-- Ends the sessions of client logins (members of tessil_client_logins) on this database that keep
-- a session of any other login (a server's) waiting for a lock, that stay idle in a transaction
-- longer than p_idle, that idle outside a transaction longer than p_idle with temporary files on
-- disk (a cursor kept past its transaction, up to temp_file_limit a session), whose temporary files
-- with those of its parallel workers pass the login's temp_file_limit (PostgreSQL bounds each
-- process alone, so a session of four workers would keep five times as much), or whose transaction
-- (a single statement's too) has been open longer than p_longest, whatever the session set for
-- itself: a statement with its own timeout lifted, or a transaction kept busy by a statement now
-- and then, holds back the removal of the servers' old rows. Also the sessions of p_heavy that
-- are client sessions here (those the caller found holding too much memory: any session may lift
-- its work_mem, and an aggregate's memory has no bound at all), and, while the client logins of
-- the whole cluster hold more than p_clients sessions, the youngest of them (those of this
-- database; each site's supervisor ends its own): their connection limits add up past the
-- cluster's, and the servers need slots to connect. p_clients by default: what the superusers'
-- reserve leaves of max_connections, less a quarter kept for the servers of every site. And,
-- while the cluster's notification queue is fuller than p_queue (a fraction of its 8 GB on disk;
-- no server listens, and NOTIFY needs no right), the client sessions here that may hold its tail:
-- a listener reads nothing in a transaction, nor while its client does not read (ClientWrite).
-- Returns each ended session's login, process and why. Run by the supervisor's account every
-- second.
DROP FUNCTION IF EXISTS api.client_sessions_end(interval);
DROP FUNCTION IF EXISTS api.client_sessions_end(interval, interval);
DROP FUNCTION IF EXISTS api.client_sessions_end(interval, interval, integer[], integer);
CREATE OR REPLACE FUNCTION api.client_sessions_end(p_idle interval, p_longest interval, p_heavy integer[] DEFAULT '{}',
                                                   p_clients integer DEFAULT NULL, p_queue double precision DEFAULT 0.01)
RETURNS TABLE (login name, pid integer, reason text)
LANGUAGE sql
SET search_path = pg_catalog, pg_temp
AS $$
    -- The names differ from the result's: those would stand for it here.
    WITH everywhere AS (
        SELECT a.pid AS spid, a.datname AS sdb, a.usename AS sname, a.state AS sstate, a.state_change AS since,
               a.xact_start AS opened, a.backend_start AS started, a.wait_event_type = 'Lock' AS waits,
               a.wait_event = 'ClientWrite' AS unread,
               -- A superuser is a member of every role, and no client.
               NOT r.rolsuper AND pg_has_role(a.usesysid, 'tessil_client_logins', 'MEMBER') AS client
          FROM pg_stat_activity a JOIN pg_roles r ON r.oid = a.usesysid
         WHERE a.backend_type = 'client backend' AND a.usesysid IS NOT NULL
    ), sessions AS (
        SELECT * FROM everywhere WHERE sdb = current_database()
    ), blockers AS (
        -- Only a session waiting for a lock has blockers; asking for the others' would take the
        -- lock table from every session each second.
        SELECT DISTINCT b.bpid
          FROM sessions w CROSS JOIN LATERAL unnest(pg_blocking_pids(w.spid)) AS b(bpid)
         WHERE NOT w.client AND w.waits AND w.spid <> pg_backend_pid()
    ), tempfiles AS (
        -- The files are named after the process that wrote them; listing them is a monitor's
        -- right. One listing: name and size together.
        SELECT substring(split_part(e, '/', 1) FROM '^pgsql_tmp([0-9]+)[.]')::integer AS fpid,
               split_part(e, '/', 2)::bigint AS fsize
          FROM unnest(CASE WHEN has_function_privilege('pg_catalog.pg_ls_tmpdir()', 'EXECUTE')
                           THEN (SELECT array_agg(f.name || '/' || f.size) FROM pg_ls_tmpdir() f)
                           ELSE '{}'::text[] END) AS e
    ), filers AS (
        SELECT fpid FROM tempfiles
    ), filling AS (
        -- temp_file_limit bounds each process alone: a session's parallel workers write theirs
        -- beside its own. Counted together, by leader, against the login's own limit.
        SELECT coalesce(w.leader_pid, t.fpid) AS lpid, sum(t.fsize) AS bytes
          FROM tempfiles t LEFT JOIN pg_stat_activity w ON w.pid = t.fpid AND w.leader_pid IS NOT NULL
         GROUP BY 1
    ), overfilled AS (
        SELECT s.spid AS opid
          FROM sessions s JOIN filling f ON f.lpid = s.spid
               CROSS JOIN LATERAL (
                   SELECT split_part(c, '=', 2) AS v
                     FROM pg_db_role_setting d CROSS JOIN LATERAL unnest(d.setconfig) AS c
                    WHERE d.setrole = (SELECT oid FROM pg_roles WHERE rolname = s.sname)
                      AND d.setdatabase IN (0, (SELECT oid FROM pg_database WHERE datname = current_database()))
                      AND c LIKE 'temp\_file\_limit=%'
                    ORDER BY d.setdatabase DESC LIMIT 1) l
         WHERE s.client AND l.v <> '-1'
           -- A bare number counts kilobytes.
           AND f.bytes > CASE WHEN l.v ~ '^[0-9]+$' THEN l.v::bigint * 1024 ELSE pg_size_bytes(l.v) END
    ), surplus AS (
        -- Beyond the bound, youngest first over the whole cluster.
        SELECT c.spid AS xpid
          FROM (SELECT e.spid, e.sdb, row_number() OVER (ORDER BY e.started DESC NULLS LAST, e.spid DESC) AS n,
                       count(*) OVER () AS total
                  FROM everywhere e WHERE e.client) c
         WHERE c.sdb = current_database()
           AND c.n <= c.total - coalesce(p_clients,
                                         current_setting('max_connections')::integer
                                         - current_setting('superuser_reserved_connections')::integer
                                         - current_setting('max_connections')::integer / 4)
    ), queued AS (
        SELECT s.spid AS qpid
          FROM sessions s
         WHERE s.client AND pg_notification_queue_usage() > p_queue
           AND (s.unread OR s.sstate IN ('idle in transaction', 'idle in transaction (aborted)'))
    ), chosen AS (
        SELECT s.sname, s.spid,
               CASE WHEN s.spid IN (SELECT bpid FROM blockers) THEN 'blocks a server'
                    WHEN s.spid = ANY (p_heavy) THEN 'uses too much memory'
                    WHEN s.spid IN (SELECT xpid FROM surplus) THEN 'too many client sessions'
                    WHEN s.spid IN (SELECT qpid FROM queued) THEN 'holds the notification queue'
                    WHEN s.spid IN (SELECT opid FROM overfilled) THEN 'writes too many temporary files'
                    WHEN s.opened < clock_timestamp() - p_longest THEN 'runs too long'
                    WHEN s.sstate = 'idle' THEN 'keeps temporary files'
                    ELSE 'idle in transaction' END AS why
          FROM sessions s
         WHERE s.client
           AND (s.spid IN (SELECT bpid FROM blockers)
                OR s.spid = ANY (p_heavy)
                OR s.spid IN (SELECT xpid FROM surplus)
                OR s.spid IN (SELECT qpid FROM queued)
                OR s.spid IN (SELECT opid FROM overfilled)
                OR s.opened < clock_timestamp() - p_longest
                OR (s.sstate IN ('idle in transaction', 'idle in transaction (aborted)')
                    AND s.since < clock_timestamp() - p_idle)
                OR (s.sstate = 'idle' AND s.since < clock_timestamp() - p_idle
                    AND s.spid IN (SELECT fpid FROM filers)))
    )
    SELECT c.sname, c.spid, c.why FROM chosen c WHERE pg_terminate_backend(c.spid)
$$;
REVOKE ALL ON FUNCTION api.client_sessions_end(interval, interval, integer[], integer, double precision) FROM PUBLIC;

-- Makes or renews the login p_login of user p_user as a member of the client role p_group, with
-- p_password (a SCRAM verifier or a password text). The login lasts a day (a shift and then
-- some; renewed while its user stays logged in) and ends earlier at log-off or with its user; it holds at most
-- 16 sessions, and its statements, idle transactions and temporary files are bounded, so that no
-- client takes the database from the others. Refuses a client role that could log in
-- itself, holds any privileged attribute, owns tables here or was not set up by client-role.sql,
-- and a login name that names another kind of role. Run by the supervisor's account.
CREATE OR REPLACE FUNCTION api.client_login_set(p_login text, p_group text, p_user integer, p_password text)
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    g pg_roles%ROWTYPE;
    l pg_roles%ROWTYPE;
BEGIN
    IF p_user IS NULL OR p_user <= 0 OR p_login IS NULL OR p_group IS NULL OR p_password IS NULL
       OR length(p_password) = 0 THEN
        RAISE EXCEPTION 'client_login_set: login, client role, user and password are required';
    END IF;
    SELECT * INTO g FROM pg_roles WHERE rolname = p_group;
    IF NOT FOUND OR g.rolname LIKE 'pg\_%' OR g.rolcanlogin OR g.rolsuper OR g.rolcreaterole OR g.rolcreatedb
       OR g.rolreplication OR g.rolbypassrls
       OR NOT pg_has_role(g.oid, 'tessil_client_logins', 'MEMBER')
       OR EXISTS (SELECT 1 FROM pg_class WHERE relowner = g.oid AND relpersistence <> 't') THEN
        RAISE EXCEPTION 'client_login_set: "%" is no client role', p_group;
    END IF;
    SELECT * INTO l FROM pg_roles WHERE rolname = p_login;
    IF NOT FOUND THEN
        EXECUTE format('CREATE ROLE %I NOLOGIN', p_login);
    ELSIF l.rolsuper OR l.rolcreaterole OR l.rolcreatedb OR l.rolreplication OR l.rolbypassrls
          OR NOT (pg_has_role(l.oid, g.oid, 'MEMBER')
                  OR EXISTS (SELECT 1 FROM public."ClientLogins" c WHERE c."Role" = p_login))
          -- A player's temporary tables are the login's own; nothing else may be.
          OR EXISTS (SELECT 1 FROM pg_class WHERE relowner = l.oid AND relpersistence <> 't') THEN
        RAISE EXCEPTION 'client_login_set: "%" is no client login', p_login;
    END IF;
    -- The privileged attributes were checked above (and a new role has none): naming them would
    -- need a superuser.
    EXECUTE format('ALTER ROLE %I WITH LOGIN INHERIT CONNECTION LIMIT 16 PASSWORD %L VALID UNTIL %L', p_login,
                   p_password, now() + interval '1 day');
    EXECUTE format('ALTER ROLE %I SET statement_timeout = %L', p_login, '10min');
    EXECUTE format('ALTER ROLE %I SET idle_in_transaction_session_timeout = %L', p_login, '5min');
    -- A superuser's setting: without the right to it, the others still hold.
    BEGIN
        EXECUTE format('ALTER ROLE %I SET temp_file_limit = %L', p_login, '2GB');
    EXCEPTION WHEN insufficient_privilege THEN
        RAISE WARNING 'client_login_set: temp_file_limit of "%" not set: %', p_login, SQLERRM;
    END;
    IF NOT pg_has_role(p_login, g.oid, 'MEMBER') THEN
        EXECUTE format('GRANT %I TO %I', p_group, p_login);
    END IF;
    INSERT INTO public."ClientLogins" ("Role", "Id_user") VALUES (p_login, p_user)
        ON CONFLICT ("Role") DO UPDATE SET "Id_user" = EXCLUDED."Id_user";
END
$$;
REVOKE ALL ON FUNCTION api.client_login_set(text, text, integer, text) FROM PUBLIC;

-- Alters the login p_login, a login noted here that may log in, with p_change (a fixed text of
-- the callers below); any other role is left alone.
CREATE OR REPLACE FUNCTION api.client_login_alter(p_login text, p_change text)
RETURNS void
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM public."ClientLogins" c JOIN pg_roles r ON r.rolname = c."Role"
                WHERE c."Role" = p_login AND r.rolcanlogin) THEN
        EXECUTE format('ALTER ROLE %I WITH %s', p_login, p_change);
    END IF;
END
$$;
REVOKE ALL ON FUNCTION api.client_login_alter(text, text) FROM PUBLIC;

-- Ends the login p_login: it opens no session any more and its password is gone, until the next
-- api.client_login_set. Only a login noted here. Run by the supervisor's account at its user's
-- log-off and forced log-off.
CREATE OR REPLACE FUNCTION api.client_login_end(p_login text)
RETURNS void
LANGUAGE sql
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT api.client_login_alter(p_login, 'NOLOGIN PASSWORD NULL')
$$;
REVOKE ALL ON FUNCTION api.client_login_end(text) FROM PUBLIC;

-- Gives the login p_login of a session still open another day (the supervisor renews its users'
-- logins while they stay logged in). Only a login noted here that may log in.
CREATE OR REPLACE FUNCTION api.client_login_renew(p_login text)
RETURNS void
LANGUAGE sql
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT api.client_login_alter(p_login, format('VALID UNTIL %L', now() + interval '1 day'))
$$;
REVOKE ALL ON FUNCTION api.client_login_renew(text) FROM PUBLIC;

-- A deleted user's logins end with him, whoever deletes him.
CREATE OR REPLACE FUNCTION api.client_logins_of_deleted()
RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    l name;
BEGIN
    FOR l IN SELECT c."Role" FROM public."ClientLogins" c JOIN pg_roles r ON r.rolname = c."Role"
              WHERE c."Id_user" = OLD."Id" AND r.rolcanlogin LOOP
        EXECUTE format('ALTER ROLE %I WITH NOLOGIN PASSWORD NULL', l);
    END LOOP;
    DELETE FROM public."ClientLogins" WHERE "Id_user" = OLD."Id";
    RETURN OLD;
END
$$;
REVOKE ALL ON FUNCTION api.client_logins_of_deleted() FROM PUBLIC;
DROP TRIGGER IF EXISTS client_logins_of_deleted ON public."Connections";
CREATE TRIGGER client_logins_of_deleted AFTER DELETE ON public."Connections"
    FOR EACH ROW EXECUTE FUNCTION api.client_logins_of_deleted();

-- The group of every client role: the local clusters' pg_hba.conf asks its members for their
-- password (scripts/lib/pg.sh), whatever it trusts otherwise.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tessil_client_logins') THEN
        CREATE ROLE tessil_client_logins NOLOGIN;
    END IF;
END
$$;

-- The clients' door (pgbouncer, scripts/lib/pg.sh) logs in as tessil_client_door over the local
-- socket and reads here the SCRAM verifier of a client login that may log in now, to check the
-- client's proof and pass it on to PostgreSQL; of no other role. The role does nothing else.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tessil_client_door') THEN
        CREATE ROLE tessil_client_door LOGIN NOINHERIT;
    END IF;
END
$$;
CREATE OR REPLACE FUNCTION api.client_login_secret(p_login text)
RETURNS TABLE (usename name, passwd text)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT a.rolname, a.rolpassword
      FROM pg_authid a
     WHERE a.rolname = p_login AND a.rolcanlogin AND NOT a.rolsuper AND NOT a.rolbypassrls
       AND NOT a.rolreplication AND NOT a.rolcreaterole AND NOT a.rolcreatedb
       AND (a.rolvaliduntil IS NULL OR a.rolvaliduntil > now())
       AND a.rolpassword LIKE 'SCRAM-SHA-256$%'
       AND pg_has_role(a.oid, 'tessil_client_logins', 'MEMBER')
$$;
REVOKE ALL ON FUNCTION api.client_login_secret(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION api.client_login_secret(text) TO tessil_client_door;
GRANT USAGE ON SCHEMA api TO tessil_client_door;
