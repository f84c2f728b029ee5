-- Stored functions of the archive that the clients call over their read-only account.
--
-- The track player reads one object's track per transaction:
--   archive.player_open(handle, from, to, objects) keeps the records of the objects with
--     from <= time_unix < to and a position (sens_1, sens_2 not 0) under the handle, in
--     (time_unix, id_time) order, in a temporary table that ends with the transaction;
--   archive.player_get_route(handle, min_parking) returns them as id_object, time_unix, x, y,
--     speed, course, len_park. A run of speed-0 rows spanning at least min_parking seconds gives
--     one row at its start with len_park = last - first time, and leaves out exactly the rows
--     that the player's parking detail query loads later (start < time <= start + len_park),
--     whatever their speed; every other row has len_park NULL;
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
LANGUAGE plpgsql AS $$
DECLARE
    r record;
    -- Parkings found by the first pass: start row number, start and last time.
    starts bigint[] := '{}';
    firsts bigint[] := '{}';
    lasts bigint[] := '{}';
    in_run boolean := false;
    run_rn bigint;
    run_first bigint;
    run_last bigint;
    hold_from bigint := NULL; -- the window of the last parking, (hold_from, hold_to]
    hold_to bigint := NULL;
    k integer := 1;
BEGIN
    -- Two steps: a statement naming the table is planned only once the table exists.
    IF to_regclass('pg_temp.player_handle') IS NULL THEN
        RAISE EXCEPTION 'archive.player_get_route: handle "%" is not open', p_handle;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_temp.player_handle h WHERE h.handle = p_handle) THEN
        RAISE EXCEPTION 'archive.player_get_route: handle "%" is not open', p_handle;
    END IF;
    -- First pass: the runs of standing rows. Rows inside a parking's window belong to it and
    -- start no run of their own; a run still open at the end is closed there.
    FOR r IN SELECT row_number() OVER (ORDER BY t.time_unix, t.id_time) AS rn, t.time_unix AS tu,
                    coalesce(t.speed, 0) AS sp
               FROM pg_temp.player_track t WHERE t.handle = p_handle
              ORDER BY t.time_unix, t.id_time
    LOOP
        IF hold_to IS NOT NULL AND r.tu > hold_from AND r.tu <= hold_to THEN
            CONTINUE;
        END IF;
        IF r.sp = 0 THEN
            IF NOT in_run THEN
                in_run := true;
                run_rn := r.rn;
                run_first := r.tu;
            END IF;
            run_last := r.tu;
            CONTINUE;
        END IF;
        IF in_run THEN
            in_run := false;
            IF run_last - run_first >= p_min_parking THEN
                starts := starts || run_rn;
                firsts := firsts || run_first;
                lasts := lasts || run_last;
                hold_from := run_first;
                hold_to := run_last;
            END IF;
        END IF;
    END LOOP;
    IF in_run AND run_last - run_first >= p_min_parking THEN
        starts := starts || run_rn;
        firsts := firsts || run_first;
        lasts := lasts || run_last;
    END IF;
    -- Second pass: the rows, the parkings marked at their start and their windows left out.
    hold_to := NULL;
    FOR r IN SELECT row_number() OVER (ORDER BY t.time_unix, t.id_time) AS rn, t.*
               FROM pg_temp.player_track t WHERE t.handle = p_handle
              ORDER BY t.time_unix, t.id_time
    LOOP
        IF k <= coalesce(array_length(starts, 1), 0) AND r.rn = starts[k] THEN
            hold_from := firsts[k];
            hold_to := lasts[k];
            id_object := r.id_object; time_unix := r.time_unix; x := r.x; y := r.y;
            speed := r.speed; course := r.course; len_park := lasts[k] - firsts[k];
            k := k + 1;
            RETURN NEXT;
            CONTINUE;
        END IF;
        IF hold_to IS NOT NULL AND r.time_unix > hold_from AND r.time_unix <= hold_to THEN
            CONTINUE;
        END IF;
        id_object := r.id_object; time_unix := r.time_unix; x := r.x; y := r.y;
        speed := r.speed; course := r.course; len_park := NULL;
        RETURN NEXT;
    END LOOP;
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
