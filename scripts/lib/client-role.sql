-- Rights of the client role: the group of the per-user database logins that "Get_connection"
-- hands to the GUI clients (made by the supervisor through api.client_login_set,
-- db/schema.d/80-clientlogins.sql). The role itself cannot log in. Its members read the schemas
-- public, archive and api, but no column whose name holds "password", not the users, rights and
-- login tables, and of the objects' tables only the rows of the objects their user may observe
-- (all rows for an administrator). Run as the owner of the tables, after
--   SET tessil.client_role = '<role>';
-- Safe to run again; tables created later by the same owner are readable through the default
-- privileges (their password columns are closed, and their rows kept, at the next run).
DO $$
DECLARE
    r text := current_setting('tessil.client_role');
    s text;
    t record;
    cols text;
    policy text;
BEGIN
    -- Only when needed: servers prepared side by side share the role.
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r AND rolcanlogin) THEN
        EXECUTE format('ALTER ROLE %I NOLOGIN', r);
    END IF;
    IF NOT pg_has_role(r, 'tessil_client_logins', 'MEMBER') THEN
        BEGIN
            EXECUTE format('GRANT tessil_client_logins TO %I', r);
        EXCEPTION WHEN unique_violation THEN
            NULL; -- granted by a run beside this one
        END;
    END IF;
    IF NOT has_database_privilege(r, current_database(), 'CONNECT') THEN
        EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), r);
    END IF;
    FOREACH s IN ARRAY ARRAY['public', 'archive', 'api'] LOOP
        IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = s) THEN
            EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', s, r);
            EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO %I', s, r);
            EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I GRANT SELECT ON TABLES TO %I', s, r);
        END IF;
    END LOOP;
    -- A table-wide right covers every column, so tables with a password column get theirs
    -- column by column instead.
    FOR t IN
        SELECT table_schema, table_name
          FROM information_schema.columns
         WHERE table_schema IN ('public', 'archive', 'api') AND lower(column_name) LIKE '%password%'
         GROUP BY table_schema, table_name
    LOOP
        EXECUTE format('REVOKE SELECT ON %I.%I FROM %I', t.table_schema, t.table_name, r);
        SELECT string_agg(quote_ident(column_name), ', ' ORDER BY ordinal_position) INTO cols
          FROM information_schema.columns
         WHERE table_schema = t.table_schema AND table_name = t.table_name
           AND lower(column_name) NOT LIKE '%password%';
        IF cols IS NOT NULL THEN
            EXECUTE format('GRANT SELECT (%s) ON %I.%I TO %I', cols, t.table_schema, t.table_name, r);
        END IF;
    END LOOP;
    -- Who the users are and what they may: not for the clients (column rights go with these).
    FOR t IN
        SELECT c.oid::regclass AS tab
          FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
         WHERE n.nspname = 'public' AND c.relkind IN ('r', 'p')
           AND c.relname IN ('Connections', 'Person_Setup', 'Objects_permission', 'Docs_permission', 'ClientLogins')
    LOOP
        EXECUTE format('REVOKE ALL ON %s FROM %I', t.tab, r);
    END LOOP;
    -- The objects' rows: a permissive policy keeps every row for every other role (the servers'
    -- accounts among them), the restrictive one narrows the client role's members to their
    -- user's objects. The server's own log lines (object 0) go with them.
    policy := left('client rows ' || r, 63);
    FOR t IN
        SELECT v.tab, v.col, v.own
          FROM (VALUES ('archive.master_table', 'id_object', false),
                       ('archive.lastdata', 'id_object', false),
                       ('archive."Logs"', '"Id_object"', true),
                       ('archive."Alarms"', '"Id_object"', false),
                       ('archive.main_arch', 'id_object', false),
                       ('archive.time_arch', 'id_object', false),
                       ('archive.main_logs', 'source', true),
                       ('public."Objects"', '"Id"', false),
                       ('public."Objects_property"', '"Id_objects"', false),
                       ('public."Sensors"', '"Id_objects"', false),
                       ('public."Commands"', '"Id_object"', false),
                       ('public."Groups_objects"', '"Id_object"', false)) AS v(tab, col, own)
         WHERE to_regclass(v.tab) IS NOT NULL
    LOOP
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t.tab);
        IF NOT EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = to_regclass(t.tab) AND polname = 'every row') THEN
            EXECUTE format('CREATE POLICY "every row" ON %s USING (true)', t.tab);
        END IF;
        IF EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = to_regclass(t.tab) AND polname = policy) THEN
            EXECUTE format('DROP POLICY %I ON %s', policy, t.tab);
        END IF;
        -- The sub-selects run once per statement, not once per row.
        EXECUTE format('CREATE POLICY %I ON %s AS RESTRICTIVE FOR SELECT TO %I USING ((SELECT api.client_sees_all()) '
                       'OR %s = ANY ((SELECT api.client_objects())::integer[])%s)',
                       policy, t.tab, r, t.col, CASE WHEN t.own THEN format(' OR %s = 0', t.col) ELSE '' END);
    END LOOP;
    -- A command's parameters go with the command.
    IF to_regclass('public."Params"') IS NOT NULL THEN
        EXECUTE 'ALTER TABLE public."Params" ENABLE ROW LEVEL SECURITY';
        IF NOT EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = 'public."Params"'::regclass AND polname = 'every row') THEN
            EXECUTE 'CREATE POLICY "every row" ON public."Params" USING (true)';
        END IF;
        IF EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = 'public."Params"'::regclass AND polname = policy) THEN
            EXECUTE format('DROP POLICY %I ON public."Params"', policy);
        END IF;
        EXECUTE format('CREATE POLICY %I ON public."Params" AS RESTRICTIVE FOR SELECT TO %I USING ('
                       '"Id_command" IN (SELECT "Id" FROM public."Commands"))', policy, r);
    END IF;
    -- The track player's stored functions keep the track in a temporary table.
    IF NOT has_database_privilege(r, current_database(), 'TEMPORARY') THEN
        EXECUTE format('GRANT TEMPORARY ON DATABASE %I TO %I', current_database(), r);
    END IF;
    IF to_regprocedure('archive.player_open(text, bigint, bigint, integer[])') IS NOT NULL THEN
        EXECUTE format('GRANT EXECUTE ON FUNCTION archive.player_open(text, bigint, bigint, integer[]), '
                       'archive.player_get_route(text, integer), archive.player_close(text) TO %I', r);
    END IF;
END
$$;
