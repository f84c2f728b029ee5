-- The map store's tables: the catalogue of maps, layers and templates, the pages of graphic
-- objects with their index, the semantic objects' register and links, documents and raster
-- pictures. The data tables "Data_<T>", "Sem_Sem_<A>_<B>" and the scratch tables are made by the
-- map store library as it needs them. Loaded twice: every statement is idempotent.

CREATE TABLE IF NOT EXISTS public."Map" (
    "Map_Id" integer PRIMARY KEY,
    "Map_Name" text NOT NULL DEFAULT '',
    "Empty" boolean NOT NULL DEFAULT false,
    "Min_X" integer NOT NULL DEFAULT 0,
    "Min_Y" integer NOT NULL DEFAULT 0,
    "Max_X" integer NOT NULL DEFAULT 0,
    "Max_Y" integer NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS public."Layer" (
    "Number" integer PRIMARY KEY,
    "Order" integer NOT NULL DEFAULT 0,
    "Name" text NOT NULL DEFAULT '',
    "Type" integer NOT NULL DEFAULT 2,
    "Pen_Color" integer NOT NULL DEFAULT 0,
    "Brush_Color" integer NOT NULL DEFAULT 0,
    "Transparent" boolean NOT NULL DEFAULT false,
    "Visible" boolean NOT NULL DEFAULT true,
    "Brush_Type" integer NOT NULL DEFAULT 1,
    "Width" integer NOT NULL DEFAULT 1,
    "Min_Size" integer NOT NULL DEFAULT 0,
    "Max_Size" integer NOT NULL DEFAULT 0,
    "Min_Scale" integer NOT NULL DEFAULT 1,
    "Max_Scale" integer NOT NULL DEFAULT 1800000000,
    "File" text NOT NULL DEFAULT '',
    "Kind" integer NOT NULL DEFAULT 0,
    "Sign" bytea,
    "PalettePen" integer[],
    "PaletteBrush" integer[]
);

CREATE TABLE IF NOT EXISTS public."Template" (
    "Template_Id" integer PRIMARY KEY,
    "Template_Name" text NOT NULL DEFAULT '',
    "Entry_Flag" boolean NOT NULL DEFAULT false,
    "DateTime" bigint NOT NULL DEFAULT 0,
    "Key" bigint NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS public."Field" (
    "Field_Id" integer NOT NULL,
    "Template_Id" integer NOT NULL,
    "Field_Name" text NOT NULL DEFAULT '',
    "Field_Type" text NOT NULL DEFAULT 'text',
    "Field_Role" text NOT NULL DEFAULT 'info',
    "Visible" boolean NOT NULL DEFAULT true,
    "DateTime" bigint NOT NULL DEFAULT 0,
    "Key" bigint NOT NULL DEFAULT 0,
    PRIMARY KEY ("Template_Id", "Field_Id")
);

CREATE TABLE IF NOT EXISTS public."Template_Template" (
    "Id" bigserial PRIMARY KEY,
    "Template_Owner_Id" integer NOT NULL,
    "Template_Id" integer NOT NULL,
    "Visible_In_Find" boolean NOT NULL DEFAULT true,
    "Order_In_Find" integer NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "Template_Template_owner" ON public."Template_Template" ("Template_Owner_Id");
CREATE INDEX IF NOT EXISTS "Template_Template_lower" ON public."Template_Template" ("Template_Id");

CREATE TABLE IF NOT EXISTS public."GraphPage" (
    "Page_Id" bigint PRIMARY KEY,
    "Cat" bytea,
    "Pnt" bytea
);

CREATE TABLE IF NOT EXISTS public."Obj_Page" (
    "Graph_Id" bigint NOT NULL,
    "Page_Id" bigint NOT NULL,
    "Map_Id" integer NOT NULL,
    "NL" integer NOT NULL,
    "ChangeTime" integer NOT NULL,
    "User" bigint DEFAULT 0,
    "Del" boolean DEFAULT false,
    PRIMARY KEY ("Graph_Id", "Page_Id")
);
CREATE INDEX IF NOT EXISTS "Obj_Page_page" ON public."Obj_Page" ("Page_Id");
CREATE INDEX IF NOT EXISTS "Obj_Page_map" ON public."Obj_Page" ("Map_Id", "NL");

-- An object may belong to several groups; each membership once.
CREATE TABLE IF NOT EXISTS public."Links_GObj" (
    "Id" bigint NOT NULL,
    "OwnerId" bigint NOT NULL,
    PRIMARY KEY ("Id", "OwnerId")
);
CREATE INDEX IF NOT EXISTS "Links_GObj_owner" ON public."Links_GObj" ("OwnerId");

CREATE TABLE IF NOT EXISTS public."Sem_Map" (
    "Sem_Id" bigint NOT NULL,
    "Map_Id" integer NOT NULL DEFAULT 0,
    "User" bigint DEFAULT 0,
    "ChangeTime" integer NOT NULL DEFAULT 0,
    "Del" boolean DEFAULT false,
    "Template" integer NOT NULL DEFAULT 0,
    PRIMARY KEY ("Sem_Id", "Map_Id")
);
CREATE INDEX IF NOT EXISTS "Sem_Map_template" ON public."Sem_Map" ("Template");

CREATE TABLE IF NOT EXISTS public."Sem_Graph" (
    "Template_Id" smallint NOT NULL,
    "Sem_Id" bigint NOT NULL,
    "Graph_Id" bigint NOT NULL,
    PRIMARY KEY ("Sem_Id", "Graph_Id")
);
CREATE INDEX IF NOT EXISTS "Sem_Graph_graph" ON public."Sem_Graph" ("Graph_Id");

CREATE SCHEMA IF NOT EXISTS "LargeTables";

CREATE TABLE IF NOT EXISTS "LargeTables"."HugeData" (
    "Id" bigint PRIMARY KEY,
    "FName" text NOT NULL DEFAULT '',
    "Comment" text NOT NULL DEFAULT '',
    "Data_OID" oid
);

CREATE TABLE IF NOT EXISTS "LargeTables"."MapPictures" (
    "Id" bigserial PRIMARY KEY,
    "UUID" integer NOT NULL,
    "Type" text NOT NULL DEFAULT '1',
    "UUID_Source" integer,
    "Layer" integer,
    "Visible" boolean,
    "Level" integer NOT NULL DEFAULT 0,
    "Min_X" integer NOT NULL DEFAULT 0,
    "Min_Y" integer NOT NULL DEFAULT 0,
    "Max_X" integer NOT NULL DEFAULT 0,
    "Max_Y" integer NOT NULL DEFAULT 0
);

-- Where each object of a page lies in "Cat" and "Pnt" (records a decoding keeps, page order),
-- for the page version of "Page_Xmin" only; the map store library writes it with its pages.
CREATE TABLE IF NOT EXISTS public."GraphPage_Index" (
    "Page_Id" bigint PRIMARY KEY,
    "Page_Xmin" xid NOT NULL,
    "Ids" bigint[] NOT NULL,
    "Cat_Pos" integer[] NOT NULL,
    "Cat_Size" integer[] NOT NULL,
    "Pnt_Pos" integer[] NOT NULL,
    "Pnt_Num" integer[] NOT NULL
);

-- The graphic objects of a list of Graph_Ids packed as one reply: int32 catalogue length C, int32
-- point length P, int32 page-id block length N, then C catalogue bytes (page records), P point
-- bytes and one int64 page id per record; all little-endian. Pages come in the order their first
-- wanted object is listed, objects in their order on the page; a record cut short ends its page,
-- an object whose points lie past the page's points is left out, as the library decodes pages.
CREATE OR REPLACE FUNCTION public.spi_get_gobjs_in_bytearray(ids text) RETURNS bytea
LANGUAGE plpgsql STABLE AS $$
DECLARE
    wanted bigint[];
    pg record;
    cat bytea;
    pnt bytea;
    outc bytea := ''::bytea;
    outp bytea := ''::bytea;
    outi bytea := ''::bytea;
    page_le bytea;
    head bytea := '\x000000000000000000000000'::bytea;
    n int;
    pos int;
    ppos int;
    npts int;
    flags int;
    psz int;
    reclen int;
    gid bigint;
    k int;
    a_cp int[];
    a_cs int[];
    a_pp int[];
    a_pn int[];
BEGIN
    IF ids IS NULL OR btrim(ids) = '' THEN
        RETURN ''::bytea;
    END IF;
    wanted := string_to_array(ids, ',')::bigint[];
    FOR pg IN
        SELECT p."Page_Id" AS page_id, g."Cat" AS cat, g."Pnt" AS pnt, ix."Ids" AS ix_ids, ix."Cat_Pos" AS ix_cp,
               ix."Cat_Size" AS ix_cs, ix."Pnt_Pos" AS ix_pp, ix."Pnt_Num" AS ix_pn
        FROM (SELECT op."Page_Id", min(w.ord) AS first
              FROM unnest(wanted) WITH ORDINALITY AS w(id, ord)
              JOIN public."Obj_Page" op ON op."Graph_Id" = w.id
              GROUP BY op."Page_Id") p
        JOIN public."GraphPage" g ON g."Page_Id" = p."Page_Id"
        LEFT JOIN public."GraphPage_Index" ix ON ix."Page_Id" = g."Page_Id" AND ix."Page_Xmin" = g.xmin
        ORDER BY p.first, p."Page_Id"
    LOOP
        -- A concatenation leaves a plain copy: get_byte on a compressed value would decompress
        -- the whole page again at every byte read below.
        cat := coalesce(pg.cat, ''::bytea) || ''::bytea;
        pnt := coalesce(pg.pnt, ''::bytea) || ''::bytea;
        n := length(cat);
        pos := 0;
        ppos := 0;
        page_le := '\x0000000000000000'::bytea;
        FOR k IN 0..7 LOOP
            page_le := set_byte(page_le, k, ((pg.page_id >> (8 * k)) & 255)::int);
        END LOOP;
        IF pg.ix_ids IS NOT NULL THEN
            -- The page's own index: only the wanted records are touched.
            a_cp := pg.ix_cp;
            a_cs := pg.ix_cs;
            a_pp := pg.ix_pp;
            a_pn := pg.ix_pn;
            FOR k IN SELECT DISTINCT q.k FROM unnest(wanted) w(id), unnest(array_positions(pg.ix_ids, w.id)) q(k) ORDER BY q.k LOOP
                outc := outc || substring(cat FROM a_cp[k] + 1 FOR a_cs[k]);
                IF a_pn[k] > 0 THEN
                    outp := outp || substring(pnt FROM a_pp[k] + 1 FOR a_pn[k] * 8);
                END IF;
                outi := outi || page_le;
            END LOOP;
            CONTINUE;
        END IF;
        WHILE n - pos >= 20 LOOP
            gid := 0;
            FOR k IN 0..6 LOOP
                gid := gid | (get_byte(cat, pos + 2 + k)::bigint << (8 * k));
            END LOOP;
            k := get_byte(cat, pos + 9);
            IF k >= 128 THEN
                k := k - 256;
            END IF;
            gid := gid | (k::bigint << 56);
            npts := get_byte(cat, pos + 17) + 256 * get_byte(cat, pos + 18);
            flags := get_byte(cat, pos + 19);
            reclen := 20;
            IF flags & 60 <> 0 THEN
                EXIT WHEN n - pos < 22;
                psz := get_byte(cat, pos + 20) + 256 * get_byte(cat, pos + 21);
                reclen := 22 + psz;
                EXIT WHEN n - pos < reclen;
            END IF;
            IF npts = 0 OR ppos + npts * 8 <= length(pnt) THEN
                IF flags & 2 = 0 AND gid = ANY(wanted) THEN
                    outc := outc || substring(cat FROM pos + 1 FOR reclen);
                    IF npts > 0 THEN
                        outp := outp || substring(pnt FROM ppos + 1 FOR npts * 8);
                    END IF;
                    outi := outi || page_le;
                END IF;
            END IF;
            ppos := ppos + npts * 8;
            pos := pos + reclen;
        END LOOP;
    END LOOP;
    FOR k IN 0..3 LOOP
        head := set_byte(head, k, (length(outc) >> (8 * k)) & 255);
        head := set_byte(head, 4 + k, (length(outp) >> (8 * k)) & 255);
        head := set_byte(head, 8 + k, (length(outi) >> (8 * k)) & 255);
    END LOOP;
    RETURN head || outc || outp || outi;
END
$$;
