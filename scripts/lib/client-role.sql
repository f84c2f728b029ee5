-- Rights of the database account that "Get_connection" hands to the GUI clients: it reads the
-- schemas public, archive and api, but no column whose name holds "password" (the login hashes
-- in "Connections" among them). Run as the owner of the tables, after
--   SET tessil.client_role = '<role>';
-- Safe to run again; tables created later by the same owner are readable through the default
-- privileges (their password columns are closed at the next run).
DO $$
DECLARE
    r text := current_setting('tessil.client_role');
    s text;
    t record;
    cols text;
BEGIN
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
