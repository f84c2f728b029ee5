-- Stored functions of the archive that the clients call over their read-only account.
--
-- The track player reads one object's track per transaction:
--   archive.player_open(handle, from, to, objects) prepares the track of the objects (the player
--     passes one; stops are found per object) for from <= time_unix < to under the handle; it
--     keeps the request, not a copy of the records, reads none of them and returns how many
--     objects the request names (the records are read once, by the route);
--   archive.player_get_route(handle, min_parking) reads those records once, in (time_unix,
--     id_time) order, and returns them as id_object, time_unix, x, y, speed, course, len_park.
--     A run of speed-0 rows spanning at least min_parking seconds gives one row at its start
--     with len_park = last - first time, and leaves out exactly the rows that the player's
--     parking detail query loads later (start < time <= start + len_park), whatever their speed
--     (a standing row there starts no stop of its own); every other row has len_park NULL;
--   archive.player_close(handle) drops the handle, as a rollback does.
-- The handle is a key of the transaction's own setting "tessil.player" (the clients may make no
-- temporary table), never SQL text. Idempotent.
-- The route is planned for each call's own period and objects: a plan kept for any period (the
-- session's sixth call on) reads an object's day about twice as slowly.

CREATE OR REPLACE FUNCTION archive.player_open(p_handle text, p_from bigint, p_to bigint, p_objects integer[])
RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
    IF p_handle IS NULL THEN
        RAISE EXCEPTION 'archive.player_open: no handle';
    END IF;
    -- Opening again replaces the request; the setting ends with the transaction.
    PERFORM set_config('tessil.player',
                       (coalesce(nullif(current_setting('tessil.player', true), ''), '{}')::jsonb
                        || jsonb_build_object(p_handle, jsonb_build_object('from', p_from, 'to', p_to,
                                                                           'objects', to_jsonb(p_objects))))::text,
                       true);
    RETURN coalesce(cardinality(p_objects), 0);
END
$$;

CREATE OR REPLACE FUNCTION archive.player_get_route(p_handle text, p_min_parking integer)
RETURNS TABLE (id_object integer, time_unix integer, x integer, y integer, speed integer,
               course integer, len_park bigint)
LANGUAGE plpgsql
-- A day of 1 s records sorts in memory rather than on disk.
SET work_mem = '64MB'
SET plan_cache_mode = force_custom_plan
AS $$
DECLARE
    h jsonb;
    v_from bigint;
    v_to bigint;
    v_objects integer[];
BEGIN
    h := coalesce(nullif(current_setting('tessil.player', true), ''), '{}')::jsonb -> p_handle;
    IF h IS NULL THEN
        RAISE EXCEPTION 'archive.player_get_route: handle "%" is not open', p_handle;
    END IF;
    v_from := (h ->> 'from')::bigint;
    v_to := (h ->> 'to')::bigint;
    IF jsonb_typeof(h -> 'objects') = 'array' THEN
        v_objects := ARRAY(SELECT jsonb_array_elements_text(h -> 'objects')::integer);
    END IF;
    RETURN QUERY
    WITH track AS (
        -- One read and one sort of the records. Consecutive standing rows of an object share
        -- the count of its moving rows before them (run); orn orders the object's rows.
        SELECT m.id_object, m.time_unix, m.id_time, m.sens_1 AS x, m.sens_2 AS y, m.sens_3 AS speed,
               m.sens_4 AS course, coalesce(m.sens_3, 0) = 0 AS standing,
               count(*) FILTER (WHERE coalesce(m.sens_3, 0) <> 0) OVER w AS run,
               row_number() OVER w AS orn
          FROM archive.master_table m
         WHERE m.id_object = ANY (v_objects)
           AND m.time_unix >= v_from AND m.time_unix < v_to
           AND m.sens_1 <> 0 AND m.sens_2 <> 0
        WINDOW w AS (PARTITION BY m.id_object ORDER BY m.time_unix, m.id_time
                     ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)
    ), long_spans AS (
        -- The runs long enough, with the latest end of the object's earlier ones (a handful of rows).
        SELECT l.*, max(l.last_t) OVER (PARTITION BY l.id_object ORDER BY l.first_orn
                                        ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) AS before_t
          FROM (SELECT s.id_object, min(s.orn) AS first_orn, min(s.time_unix)::bigint AS first_t,
                       max(s.time_unix)::bigint AS last_t
                  FROM track s WHERE s.standing GROUP BY s.id_object, s.run) l
         WHERE l.last_t - l.first_t >= p_min_parking
    ), stops AS (
        -- One row an object: where its stops start, their lengths and the seconds they hold. A
        -- run that begins within an earlier stop's seconds (a repeated last second) is no stop
        -- of its own: its rows there belong to that stop.
        SELECT l.id_object, array_agg(l.first_orn) AS starts, array_agg(l.last_t - l.first_t) AS lens,
               range_agg(int8range(l.first_t, l.last_t, '(]')) AS inside
          FROM long_spans l
         WHERE l.before_t IS NULL OR l.first_t > l.before_t
         GROUP BY l.id_object
    ), marked AS (
        SELECT k.*, p.lens[array_position(p.starts, k.orn)] AS len, p.inside
          FROM track k LEFT JOIN stops p ON p.id_object = k.id_object
    )
    SELECT k.id_object, k.time_unix, k.x, k.y, k.speed, k.course, k.len
      FROM marked k
     WHERE k.len IS NOT NULL OR k.inside IS NULL OR NOT (k.time_unix::bigint <@ k.inside)
     ORDER BY k.time_unix, k.id_time;
END
$$;

CREATE OR REPLACE FUNCTION archive.player_close(p_handle text)
RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
    handles jsonb := coalesce(nullif(current_setting('tessil.player', true), ''), '{}')::jsonb;
BEGIN
    IF p_handle IS NULL OR NOT handles ? p_handle THEN
        RETURN false;
    END IF;
    PERFORM set_config('tessil.player', (handles - p_handle)::text, true);
    RETURN true;
END
$$;
