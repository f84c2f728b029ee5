-- Stored functions of the archive that the clients call over their read-only account.
--
-- The track player reads one object's track per transaction:
--   archive.player_open(handle, from, to, objects) keeps the records of the objects (the player
--     passes one; stops are found per object) with
--     from <= time_unix < to and a position (sens_1, sens_2 not 0) under the handle, in
--     (time_unix, id_time) order, in a temporary table that ends with the transaction;
--   archive.player_get_route(handle, min_parking) returns them as id_object, time_unix, x, y,
--     speed, course, len_park. A run of speed-0 rows spanning at least min_parking seconds gives
--     one row at its start with len_park = last - first time, and leaves out exactly the rows
--     that the player's parking detail query loads later (start < time <= start + len_park),
--     whatever their speed (a standing row there starts no stop of its own); every other row
--     has len_park NULL;
--   archive.player_close(handle) drops the handle, as a rollback does.
-- The handle is a key of the temporary tables, never SQL text. Idempotent.

CREATE OR REPLACE FUNCTION archive.player_open(p_handle text, p_from bigint, p_to bigint, p_objects integer[])
RETURNS integer
LANGUAGE plpgsql AS $$
DECLARE
    n integer;
BEGIN
    IF p_handle IS NULL THEN
        RAISE EXCEPTION 'archive.player_open: no handle';
    END IF;
    -- Made on the transaction's first call (checked first: IF NOT EXISTS would send a notice).
    IF to_regclass('pg_temp.player_handle') IS NULL THEN
        CREATE TEMP TABLE player_handle (handle text PRIMARY KEY) ON COMMIT DROP;
    END IF;
    IF to_regclass('pg_temp.player_track') IS NULL THEN
        CREATE TEMP TABLE player_track (
            handle    text NOT NULL,
            id_time   bigint,
            id_object integer,
            time_unix integer,
            x         integer,
            y         integer,
            speed     integer,
            course    integer
        ) ON COMMIT DROP;
    END IF;
    DELETE FROM pg_temp.player_track WHERE handle = p_handle;
    INSERT INTO pg_temp.player_handle (handle) VALUES (p_handle) ON CONFLICT DO NOTHING;
    INSERT INTO pg_temp.player_track (handle, id_time, id_object, time_unix, x, y, speed, course)
    SELECT p_handle, m.id_time, m.id_object, m.time_unix, m.sens_1, m.sens_2, m.sens_3, m.sens_4
      FROM archive.master_table m
     WHERE m.id_object = ANY (p_objects)
       AND m.time_unix >= p_from AND m.time_unix < p_to
       AND m.sens_1 <> 0 AND m.sens_2 <> 0;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

CREATE OR REPLACE FUNCTION archive.player_get_route(p_handle text, p_min_parking integer)
RETURNS TABLE (id_object integer, time_unix integer, x integer, y integer, speed integer,
               course integer, len_park bigint)
LANGUAGE plpgsql
-- A day of 1 s records sorts in memory rather than on disk.
SET work_mem = '64MB'
AS $$
BEGIN
    -- Two steps: a statement naming the table is planned only once the table exists.
    IF to_regclass('pg_temp.player_handle') IS NULL THEN
        RAISE EXCEPTION 'archive.player_get_route: handle "%" is not open', p_handle;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_temp.player_handle h WHERE h.handle = p_handle) THEN
        RAISE EXCEPTION 'archive.player_get_route: handle "%" is not open', p_handle;
    END IF;
    RETURN QUERY
    WITH track AS (
        -- rn orders all rows; orn counts within the object, whose stops are its own.
        SELECT t.*, row_number() OVER (ORDER BY t.time_unix, t.id_time) AS rn,
               row_number() OVER (PARTITION BY t.id_object ORDER BY t.time_unix, t.id_time) AS orn,
               coalesce(t.speed, 0) = 0 AS standing
          FROM pg_temp.player_track t WHERE t.handle = p_handle
    ), runs AS (
        -- Consecutive standing rows of an object share orn less their rank among them.
        SELECT s.id_object, s.orn - row_number() OVER (PARTITION BY s.id_object ORDER BY s.orn) AS run,
               s.rn, s.time_unix
          FROM track s WHERE s.standing
    ), spans AS (
        SELECT r.id_object, min(r.rn) AS first_rn, min(r.time_unix)::bigint AS first_t,
               max(r.time_unix)::bigint AS last_t
          FROM runs r GROUP BY r.id_object, r.run
    ), long_spans AS (
        SELECT l.*, max(l.last_t) OVER (PARTITION BY l.id_object ORDER BY l.first_rn
                                        ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) AS before_t
          FROM spans l WHERE l.last_t - l.first_t >= p_min_parking
    ), stops AS (
        -- A run that begins within an earlier stop's seconds (a repeated last second) is no
        -- stop of its own: its rows there belong to that stop.
        SELECT l.first_rn, l.first_t, l.last_t FROM long_spans l WHERE l.before_t IS NULL OR l.first_t > l.before_t
    ), marked AS (
        -- An object's stops do not overlap and come in time order, so the latest one started
        -- is the running maximum.
        SELECT k.*, p.last_t - p.first_t AS len,
               max(p.first_t) OVER w AS from_t, max(p.last_t) OVER w AS to_t
          FROM track k LEFT JOIN stops p ON p.first_rn = k.rn
        WINDOW w AS (PARTITION BY k.id_object ORDER BY k.rn)
    )
    SELECT m.id_object, m.time_unix, m.x, m.y, m.speed, m.course, m.len
      FROM marked m
     WHERE m.len IS NOT NULL OR m.to_t IS NULL OR NOT (m.time_unix > m.from_t AND m.time_unix <= m.to_t)
     ORDER BY m.rn;
END
$$;

CREATE OR REPLACE FUNCTION archive.player_close(p_handle text)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
    found_it boolean := false;
BEGIN
    IF to_regclass('pg_temp.player_handle') IS NULL THEN
        RETURN false;
    END IF;
    DELETE FROM pg_temp.player_track WHERE handle = p_handle;
    DELETE FROM pg_temp.player_handle WHERE handle = p_handle RETURNING true INTO found_it;
    RETURN coalesce(found_it, false);
END
$$;
