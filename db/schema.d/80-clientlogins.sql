-- The GUI clients' own database logins. At every "Get_connection" the supervisor makes or renews
-- one login per user (a member of its client role, scripts/lib/client-role.sql) with a new random
-- password, and notes here whose it is. Row-level security on the tables that hold objects'
-- data lets such a login read only the rows of the objects its user may observe ("Person_Setup"
-- "Type" 1 with code 201, or 300 for meters); an administrator's login reads every row. The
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
-- right takes effect at once.
CREATE OR REPLACE FUNCTION api.client_objects()
RETURNS integer[]
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
    SELECT coalesce(array_agg(DISTINCT ps."Id_object"), '{}')
      FROM public."Person_Setup" ps
     WHERE ps."Id_connect" = api.client_user() AND ps."Type" = 1 AND ps."Id_PersProp" IN (201, 300)
$$;

-- Makes or renews the login p_login of user p_user as a member of the client role p_group, with
-- p_password (a SCRAM verifier or a password text). Refuses a client role that could log in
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
    EXECUTE format('ALTER ROLE %I WITH LOGIN INHERIT PASSWORD %L', p_login, p_password);
    IF NOT pg_has_role(p_login, g.oid, 'MEMBER') THEN
        EXECUTE format('GRANT %I TO %I', p_group, p_login);
    END IF;
    INSERT INTO public."ClientLogins" ("Role", "Id_user") VALUES (p_login, p_user)
        ON CONFLICT ("Role") DO UPDATE SET "Id_user" = EXCLUDED."Id_user";
END
$$;
REVOKE ALL ON FUNCTION api.client_login_set(text, text, integer, text) FROM PUBLIC;

-- The group of every client role: the local clusters' pg_hba.conf asks its members for their
-- password (scripts/lib/pg.sh), whatever it trusts otherwise.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tessil_client_logins') THEN
        CREATE ROLE tessil_client_logins NOLOGIN;
    END IF;
END
$$;
