-- The map store's exchange side: the change journal, the id table of the bulk erase, and the state
-- of one graphic object for the change records. Loaded twice: every statement is idempotent.

CREATE SCHEMA IF NOT EXISTS "LargeTables";

CREATE TABLE IF NOT EXISTS "LargeTables"."ChangesOut" (
    "Id" serial,
    "Time_unix" int NOT NULL,
    "Time_key" bigint NOT NULL,
    "User" bigint NOT NULL,
    "Operation" int NOT NULL,
    "MapNum" int NOT NULL,
    "Data" bytea NOT NULL,
    CONSTRAINT "ChangesOut_pkey" PRIMARY KEY ("Time_unix", "Time_key")
);
CREATE INDEX IF NOT EXISTS ind_ut ON "LargeTables"."ChangesOut" USING btree ("User", "Time_unix");
CREATE INDEX IF NOT EXISTS ind_ch_id ON "LargeTables"."ChangesOut" USING btree ("Time_key");
ALTER TABLE "LargeTables"."ChangesOut" CLUSTER ON ind_ch_id;

CREATE TABLE IF NOT EXISTS public."DeletedGrIds" (
    "Graph_Id" bigint NOT NULL
);

-- The state of one graphic object, little-endian: byte 0 deleted flag, int32 change time, int32
-- catalogue length C, int32 point length P, int64 page id, int64 user, then the object's one page
-- record (C bytes) and its points (P bytes). Time, user and the flag come from the object's first
-- "Obj_Page" row by page id; the record from the first page (by page id) that holds it undropped.
-- Empty when the base has no such object, or a present one on no page.
CREATE OR REPLACE FUNCTION public.spi_get_gobj_byte_array(gid bigint) RETURNS bytea
LANGUAGE plpgsql STABLE AS $$
DECLARE
    row0 record;
    pg record;
    cat bytea;
    pnt bytea;
    n int;
    pos int;
    ppos int;
    npts int;
    flags int;
    psz int;
    reclen int;
    rid bigint;
    k int;
    head bytea := '\x0000000000000000000000000000000000000000000000000000000000'::bytea;
BEGIN
    SELECT op."Del" AS del, op."ChangeTime" AS ct, coalesce(op."User", 0) AS usr INTO row0
    FROM public."Obj_Page" op WHERE op."Graph_Id" = gid ORDER BY op."Page_Id" LIMIT 1;
    IF NOT FOUND THEN
        RETURN ''::bytea;
    END IF;
    FOR k IN 0..3 LOOP
        head := set_byte(head, 1 + k, ((row0.ct >> (8 * k)) & 255)::int);
    END LOOP;
    FOR k IN 0..7 LOOP
        head := set_byte(head, 21 + k, ((row0.usr >> (8 * k)) & 255)::int);
    END LOOP;
    IF coalesce(row0.del, false) THEN
        head := set_byte(head, 0, 1);
        RETURN head;
    END IF;
    FOR pg IN
        SELECT g."Page_Id" AS page_id, g."Cat" AS cat, g."Pnt" AS pnt
        FROM public."Obj_Page" op JOIN public."GraphPage" g ON g."Page_Id" = op."Page_Id"
        WHERE op."Graph_Id" = gid ORDER BY op."Page_Id"
    LOOP
        cat := coalesce(pg.cat, ''::bytea);
        pnt := coalesce(pg.pnt, ''::bytea);
        n := length(cat);
        pos := 0;
        ppos := 0;
        WHILE n - pos >= 20 LOOP
            rid := 0;
            FOR k IN 0..6 LOOP
                rid := rid | (get_byte(cat, pos + 2 + k)::bigint << (8 * k));
            END LOOP;
            k := get_byte(cat, pos + 9);
            IF k >= 128 THEN
                k := k - 256;
            END IF;
            rid := rid | (k::bigint << 56);
            npts := get_byte(cat, pos + 17) + 256 * get_byte(cat, pos + 18);
            flags := get_byte(cat, pos + 19);
            reclen := 20;
            IF flags & 60 <> 0 THEN
                EXIT WHEN n - pos < 22;
                psz := get_byte(cat, pos + 20) + 256 * get_byte(cat, pos + 21);
                reclen := 22 + psz;
                EXIT WHEN n - pos < reclen;
            END IF;
            EXIT WHEN npts > 0 AND ppos + npts * 8 > length(pnt);
            IF flags & 2 = 0 AND rid = gid THEN
                FOR k IN 0..3 LOOP
                    head := set_byte(head, 5 + k, (reclen >> (8 * k)) & 255);
                    head := set_byte(head, 9 + k, ((npts * 8) >> (8 * k)) & 255);
                END LOOP;
                FOR k IN 0..7 LOOP
                    head := set_byte(head, 13 + k, ((pg.page_id >> (8 * k)) & 255)::int);
                END LOOP;
                RETURN head || substring(cat FROM pos + 1 FOR reclen) || substring(pnt FROM ppos + 1 FOR npts * 8);
            END IF;
            ppos := ppos + npts * 8;
            pos := pos + reclen;
        END LOOP;
    END LOOP;
    RETURN ''::bytea;
END
$$;
