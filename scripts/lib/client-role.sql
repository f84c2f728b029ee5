-- Rights of the client role: the group of the per-user database logins that "Get_connection"
-- hands to the GUI clients (made by the supervisor through api.client_login_set,
-- db/schema.d/80-clientlogins.sql). The role itself cannot log in. Its members read the schemas
-- public, archive and api, but no column whose name holds "password", not the users, rights and
-- login tables, of the objects' tables only the rows of the objects their user may observe, and
-- of the operative layers' content only that of his layers (all rows for an administrator). Run
-- as the owner of the tables, after
--   SET tessil.client_role = '<role>';
-- Safe to run again. Tables created later (the servers' own log books among them) are not
-- readable until the next run gives them their rights and row rules: no table is readable
-- without them.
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
    -- Each site's database admits its own client role only (and the roles given it): not
    -- through PUBLIC, so that no other site's login connects.
    EXECUTE format('REVOKE CONNECT, TEMPORARY ON DATABASE %I FROM PUBLIC', current_database());
    IF NOT has_database_privilege(r, current_database(), 'CONNECT') THEN
        EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), r);
    END IF;
    -- The clients' door reads the logins' verifiers here (api.client_login_secret).
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tessil_client_door')
       AND NOT has_database_privilege('tessil_client_door', current_database(), 'CONNECT') THEN
        EXECUTE format('GRANT CONNECT ON DATABASE %I TO tessil_client_door', current_database());
    END IF;
    FOREACH s IN ARRAY ARRAY['public', 'archive', 'api'] LOOP
        IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = s) THEN
            EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', s, r);
            EXECUTE format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO %I', s, r);
            -- Earlier runs gave later tables a default right without row rules: taken back.
            EXECUTE format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE SELECT ON TABLES FROM %I', s, r);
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
    -- The rows of objects, users and documents: a permissive policy keeps every row for every
    -- other role (the servers' accounts among them), the restrictive one narrows the client
    -- role's members to their user's objects (@o) and own rows (@u). Of the log lines, a user
    -- reads his objects' lines but other users' requests (type 16) on them and the route events
    -- of rules not on his layers (the rule's id negated in "Id_plugins": the text names the rule
    -- and its check point), and of the lines of object 0 his own and, when he observes the system
    -- messages (@s, the right on object 0), the servers' own (the log-ons of every user with their
    -- addresses among them); of
    -- the alarms on his objects, his own (each watcher's journal is his, as Routewatch and the
    -- reports show it). Of the metering event log, his objects' lines: the server's own (source 0)
    -- name other sites' meters and the sites' addresses.
    -- Every other table with an object column ("id_object", "object_id") gets the object rule,
    -- however it came to be. The shapes, rules, sections and interception runs of an operative
    -- layer go with the user's rights on the layer (@l; a rule's id is its layer's); the layer
    -- tree itself, names included, every user gets from Routewatch.
    policy := left('client rows ' || r, 63);
    FOR t IN
        SELECT v.tab, v.rule
          FROM (VALUES ('archive.master_table', 'id_object = ANY (@o)'),
                       ('archive.lastdata', 'id_object = ANY (@o)'),
                       ('archive."Logs"', '("Id_object" = ANY (@o) AND ("Type" IS DISTINCT FROM 16 OR "Id_plugins" = @u) '
                                          'AND ("Id_plugins" IS NULL OR "Id_plugins" >= 0 OR -"Id_plugins"::bigint = ANY (@l))) '
                                          'OR ("Id_object" = 0 AND ("Id_plugins" = @u OR (@s AND "Id_plugins" = 0 '
                                          'AND "Type" IS DISTINCT FROM 16)))'),
                       ('archive."Alarms"', '"Id_object" = ANY (@o) AND "Id_connection" = @u'),
                       ('archive.main_arch', 'id_object = ANY (@o)'),
                       ('archive.time_arch', 'id_object = ANY (@o)'),
                       ('archive.main_logs', 'source = ANY (@o)'),
                       ('archive.pulselog', 'object_id = ANY (@o)'),
                       ('archive.gatelog', 'object_id = ANY (@o)'),
                       ('public."Objects"', '"Id" = ANY (@o)'),
                       ('public."Objects_property"', '"Id_objects" = ANY (@o)'),
                       ('public."Sensors"', '"Id_objects" = ANY (@o)'),
                       ('public."Commands"', '"Id_object" = ANY (@o)'),
                       ('public."Groups_objects"', '"Id_object" = ANY (@o)'),
                       ('public."Profile_data"', 'id = @u'),
                       ('public."Documents"', '"Definition" = ANY ((SELECT api.client_documents())::text[])'),
                       ('public."Docs"', '"Definition" = ANY ((SELECT api.client_documents())::text[])'),
                       ('public."OpChk_GraphObjs"', '"Id_layer" = ANY (@l)'),
                       ('public."OpChk_Routes"', '"Id_layer" = ANY (@l)'),
                       ('public."OpChk_RouteSects"', '"Id_route" = ANY (@l)'),
                       ('public."OpChk_Perehvat"', '"Id_route" = ANY (@l)')) AS v(tab, rule)
         WHERE to_regclass(v.tab) IS NOT NULL
        UNION ALL
        SELECT format('%I.%I', c.table_schema, c.table_name), format('%I = ANY (@o)', min(c.column_name))
          FROM information_schema.columns c JOIN information_schema.tables b
               ON b.table_schema = c.table_schema AND b.table_name = c.table_name AND b.table_type = 'BASE TABLE'
         WHERE c.table_schema IN ('public', 'archive') AND lower(c.column_name) IN ('id_object', 'object_id')
           AND c.table_name NOT IN ('Logs', 'Alarms', 'Commands', 'Groups_objects', 'Person_Setup',
                                    'Objects_permission', 'pulselog', 'gatelog', 'lastdata', 'master_table',
                                    'main_arch', 'time_arch')
         GROUP BY c.table_schema, c.table_name
    LOOP
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t.tab);
        IF NOT EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = to_regclass(t.tab) AND polname = 'every row') THEN
            EXECUTE format('CREATE POLICY "every row" ON %s USING (true)', t.tab);
        END IF;
        IF EXISTS (SELECT 1 FROM pg_policy WHERE polrelid = to_regclass(t.tab) AND polname = policy) THEN
            EXECUTE format('DROP POLICY %I ON %s', policy, t.tab);
        END IF;
        -- The sub-selects run once per statement, not once per row.
        EXECUTE format('CREATE POLICY %I ON %s AS RESTRICTIVE FOR SELECT TO %I USING ((SELECT api.client_sees_all()) OR %s)',
                       policy, t.tab, r,
                       replace(replace(replace(replace(t.rule, '@o', '(SELECT api.client_objects())::integer[]'), '@u',
                                               '(SELECT api.client_user())'),
                                       '@l', '(SELECT api.client_layers())::integer[]'),
                               '@s', '(SELECT api.client_sees_system())'));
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
    -- Nothing a client session can take may make a server wait or fill the disk: no temporary
    -- tables, no other database (each site's database admits its own client role only), no
    -- advisory locks (the servers' keys), no large objects of its own, no sleeping in a
    -- transaction, no notifications by function; of the functions here only those the client
    -- plug-ins call (and the row rules above). What a session still holds (a read that keeps a
    -- table from a server's ALTER, memory, connections, the notification queue that the commands
    -- LISTEN and NOTIFY fill without any right) the supervisor ends from outside:
    -- api.client_sessions_end.
    EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM %I', current_database(), r);
    -- Of the system's routines (every one is PUBLIC's unless taken back) the client role keeps
    -- only those the client plug-ins use: a message written into the log (WAL) by function, a
    -- transaction id taken at will, a lock, a large object, a sleep or a notification are none of
    -- theirs. Kept: the routines named below, with the plug-in that needs each (the track
    -- player's and the reports' functions run as the login, so what they call is named too);
    -- the functions of operators, casts and the types' input and output (every query's
    -- comparisons, arithmetic and conversions, the row rules' among them); and the functions that the catalogue views the
    -- plug-ins read call (Find: information_schema.tables; every plug-in, through the archive's
    -- column look-up: information_schema.columns; Player: pg_cursors). The rest is taken from
    -- PUBLIC in this database; the account that runs this keeps it when it is no superuser.
    -- api.client_allow_list() tells the list.
    EXECUTE $list$
    CREATE OR REPLACE FUNCTION api.client_allow_list()
    RETURNS TABLE (routine regprocedure, needed_by text)
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, pg_temp
    AS $body$
        WITH named(name, needed_by) AS (
            VALUES ('count', 'Player (pages of a table), map store (Lumo)'),
                   ('max', 'Player (the last key of a page), the track player, the fuel reports'),
                   ('min', 'the track player, the fuel reports, the map store (Lumo)'),
                   ('array_agg', 'the track player, the fuel reports'),
                   ('array_position', 'the track player'),
                   ('cardinality', 'the track player, the fuel reports'),
                   ('current_setting', 'the track player (its request in the transaction)'),
                   ('set_config', 'the track player (its request in the transaction)'),
                   ('jsonb_build_object', 'the track player'),
                   ('to_jsonb', 'the track player'),
                   ('jsonb_array_elements_text', 'the track player'),
                   ('jsonb_typeof', 'the track player'),
                   ('int8range', 'the track player'),
                   ('range_agg', 'the track player'),
                   ('row_number', 'the track player'),
                   ('pg_cursor', 'Player (its cursor pages, pg_cursors)'),
                   ('abs', 'the fuel reports (Report)'),
                   ('array_length', 'the fuel reports (Report)'),
                   ('avg', 'the fuel reports (Report)'),
                   ('bool_or', 'the fuel reports (Report)'),
                   ('cos', 'the fuel reports (Report)'),
                   ('generate_series', 'the fuel reports (Report)'),
                   ('percentile_cont', 'the fuel reports (Report)'),
                   ('percentile_disc', 'the fuel reports (Report)'),
                   ('radians', 'the fuel reports (Report)'),
                   ('regr_slope', 'the fuel reports (Report)'),
                   ('round', 'the fuel reports (Report)'),
                   ('sign', 'the fuel reports (Report)'),
                   ('sqrt', 'the fuel reports (Report)'),
                   ('unnest', 'the fuel reports (Report), the map store (Lumo)'),
                   ('array_positions', 'the map store''s shapes (Lumo)'),
                   ('btrim', 'the map store''s shapes (Lumo)'),
                   ('get_byte', 'the map store''s shapes (Lumo)'),
                   ('set_byte', 'the map store''s shapes (Lumo)'),
                   ('length', 'the map store''s shapes (Lumo)'),
                   ('string_to_array', 'the map store''s shapes (Lumo)'),
                   ('substring', 'the map store''s shapes (Lumo)'),
                   ('lo_get', 'Find (a stored document, read)'))
        SELECT p.oid::regprocedure, n.needed_by
          FROM pg_proc p JOIN named n ON n.name = p.proname
         WHERE p.pronamespace = 'pg_catalog'::regnamespace
        UNION
        SELECT o.oprcode::regprocedure, 'every plug-in (operators)' FROM pg_operator o WHERE o.oprcode <> 0
        UNION
        SELECT c.castfunc::regprocedure, 'every plug-in (casts)' FROM pg_cast c WHERE c.castfunc <> 0
        UNION
        -- A conversion through text (jsonb to text in the track player's state) calls the types'
        -- own input and output functions.
        SELECT f.f::regprocedure, 'every plug-in (conversions through text)'
          FROM pg_type y CROSS JOIN LATERAL unnest(ARRAY[y.typinput, y.typoutput, y.typreceive, y.typsend,
                                                         y.typmodin, y.typmodout]::oid[]) AS f(f)
         WHERE f.f <> 0
        UNION
        -- What the views' definitions call by name, and what the information_schema functions
        -- among those call in turn.
        SELECT p.oid::regprocedure, 'the catalogue views (Find, Player, the archive''s column look-up)'
          FROM pg_proc p
         WHERE p.pronamespace IN ('pg_catalog'::regnamespace, 'information_schema'::regnamespace)
           AND p.proname IN (
                 WITH RECURSIVE called(name, src) AS (
                     SELECT NULL::name, pg_get_viewdef(v::regclass) COLLATE "C"
                       FROM unnest(ARRAY['information_schema.tables', 'information_schema.columns',
                                         'pg_catalog.pg_cursors']) AS v
                     UNION
                     SELECT f.proname, f.prosrc
                       FROM called c JOIN pg_proc f ON f.pronamespace = 'information_schema'::regnamespace
                      WHERE c.src ~ ('\m' || f.proname || '\s*\(')
                 )
                 SELECT f.proname FROM pg_proc f, called c
                  WHERE f.pronamespace IN ('pg_catalog'::regnamespace, 'information_schema'::regnamespace)
                    AND c.src ~ ('\m' || f.proname || '\s*\('))
    $body$
    $list$;
    EXECUTE 'REVOKE ALL ON FUNCTION api.client_allow_list() FROM PUBLIC';
    SELECT string_agg(p.oid::regprocedure::text, ', ') INTO cols
      FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname IN ('pg_catalog', 'information_schema')
       AND p.oid NOT IN (SELECT a.routine FROM api.client_allow_list() a)
       AND has_function_privilege(r, p.oid, 'EXECUTE');
    IF cols IS NOT NULL THEN
        EXECUTE format('REVOKE EXECUTE ON ROUTINE %s FROM PUBLIC', cols);
        IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
            EXECUTE format('GRANT EXECUTE ON ROUTINE %s TO %I', cols, current_user);
        END IF;
    END IF;
    SELECT string_agg(a.routine::text, ', ') INTO cols
      FROM api.client_allow_list() a
     WHERE NOT has_function_privilege(r, a.routine, 'EXECUTE');
    IF cols IS NOT NULL THEN
        EXECUTE format('GRANT EXECUTE ON ROUTINE %s TO %I', cols, r);
    END IF;
    -- No language: the plug-ins make no routine and run no DO block (a DO block's loop takes
    -- transaction ids and a core as long as it likes).
    FOR t IN SELECT l.lanname FROM pg_language l WHERE l.lanpltrusted AND has_language_privilege(r, l.oid, 'USAGE') LOOP
        EXECUTE format('REVOKE USAGE ON LANGUAGE %I FROM PUBLIC', t.lanname);
        IF NOT (SELECT rolsuper FROM pg_roles WHERE rolname = current_user) THEN
            EXECUTE format('GRANT USAGE ON LANGUAGE %I TO %I', t.lanname, current_user);
        END IF;
    END LOOP;
    FOREACH s IN ARRAY ARRAY['public', 'archive', 'api'] LOOP
        IF EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = s) THEN
            EXECUTE format('REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA %I FROM PUBLIC, %I', s, r);
        END IF;
    END LOOP;
    -- Routines made later are nobody's but their owner's until the next run.
    ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON ROUTINES FROM PUBLIC;
    FOR t IN
        SELECT to_regprocedure(f) AS fn
          FROM unnest(ARRAY[
                   -- the row rules
                   'api.client_user()', 'api.client_sees_all()', 'api.client_objects()', 'api.client_layers()',
                   'api.client_sees_system()', 'api.client_documents()',
                   -- the track player
                   'archive.player_open(text, bigint, bigint, integer[])', 'archive.player_get_route(text, integer)',
                   'archive.player_close(text)',
                   -- the fuel reports and what they call
                   'api.get_filling(integer, integer, integer)', 'api.get_discharge(integer, integer, integer)',
                   'api.fuel_event_rows(integer, integer, integer)', 'api.fuel_edge(boolean[], integer, integer, boolean)',
                   'api.fuel_median(integer[], double precision[], integer, integer, integer, integer)',
                   'api.fuel_reading(real, smallint)',
                   -- the map store's shapes
                   'public.spi_get_gobjs_in_bytearray(text)', 'public.spi_get_gobj_byte_array(bigint)']) AS f
         WHERE to_regprocedure(f) IS NOT NULL
    LOOP
        EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO %I', t.fn, r);
    END LOOP;
END
$$;
